// Graphics models: arrays of submodels, each one piece of geometry (a geoset or a
// dynamic geometry) with one material, a colour, an enable flag and material-constant
// overrides. The device draws models by collecting their visible submodels into sort
// lists and turning those into draw batches for the driver.
#pragma once

#include <cstdint>

// Sort orders: a material's sort order chooses the list its submodels are drawn from.
// Order 0 is never drawn; order 16 is drawn only by a call with GR_DRAW_ONLY_LAST_SORT.
const unsigned GR_SORTS        = 17;
const unsigned GR_SORT_DEFAULT = 0;
const unsigned GR_SORT_LAST    = GR_SORTS - 1;

// GrDeviceDrawModels flags.
const uint32_t GR_DRAW_KEEP_DEPTHS    = 0x1;   // order by the nearest depths of the last call without it
const uint32_t GR_DRAW_ONLY_LAST_SORT = 0x2;   // only sort order 16; without it every order but 16
