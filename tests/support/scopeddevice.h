// A graphics device a test created in its body, destroyed when the test's scope ends,
// also when an assertion returns early: a device left behind stays the default device
// of the tests that run after it in the program. Header only, for test programs.
#pragma once

#include "engine/gr/grdev.h"

class CScopedDevice {
public:
    // Takes what GrDeviceCreate returned, nullptr included.
    explicit CScopedDevice (HGrDevice device) : m_device(device) {}
    ~CScopedDevice () {
        if (m_device)
            GrDeviceDestroy(m_device);
    }
    CScopedDevice (const CScopedDevice &) = delete;
    CScopedDevice & operator= (const CScopedDevice &) = delete;

    operator HGrDevice () const { return m_device; }

    // For tests of what follows a device's destruction.
    void Destroy () {
        GrDeviceDestroy(m_device);
        m_device = nullptr;
    }

private:
    HGrDevice m_device;
};
