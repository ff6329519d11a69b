// Start-up of the graphics core's module state. Every module's starting state is built
// here, before the entry, in one fixed order that does not depend on the order in
// which the linker places the modules' own initialisers; the exit-time destructor
// frees it again in reverse.
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grmodellocal.h"

namespace {

class CGrStartup {
public:
    CGrStartup () {
        IGrDrawStartup();       // empty sort lists and nearest-depth arrays
        IGrPerfStartup();       // the frame history with its first node
        IGrGeosetStartup();     // empty hit-test scratch arrays
        IGrMaterialStartup();   // compiled materials, binary shaders, material files
        IGrModelStartup();      // empty combiner scratch arrays
        IGrTextureStartup();    // empty file cache, change and modification lists
        IGrTransformStartup();  // six stacks of zeros, no spare frustum objects
        IGrFontStartup();       // the empty font list
        IGrLightStartup();      // 32 driver light slots, unowned, in order
        IGrFvfStartup();        // the 44 fast vertex converters, in their order
        IGrIdStartup();         // the 11 id managers, id 0 reserved in each
        IGrMatConstStartup();   // the named material constants
        IGrTextureCubeStartup(); // the empty cube file cache
    }
    ~CGrStartup () {
        IGrTextureCubeShutdown();
        IGrMatConstShutdown();
        IGrIdShutdown();
        IGrFvfShutdown();
        IGrLightShutdown();
        IGrFontShutdown();
        IGrTransformShutdown();
        IGrTextureShutdown();
        IGrModelShutdown();
        IGrMaterialShutdown();
        IGrGeosetShutdown();
        IGrPerfShutdown();
        IGrDrawShutdown();
    }
};

CGrStartup s_startup;

} // namespace
