// The outside path-finding library's objects as this system calls them. Each is a C++
// object whose operations sit at fixed positions of its table, as the library lays
// them out; the positions this system never calls are held by placeholders so that the
// called ones keep theirs. Calls are member calls (on i686 the object travels in ECX),
// and no table has a destructor slot of the compiler's own: objects are destroyed
// through their operation 0.
//
// Coordinates are whole units; heights grow upward.
#pragma once
#include <cstdint>

// A point to place on the mesh, and a place found on it (cell -1: none).
struct PePoint {
    int32_t x, y, z;
};
struct PePosition {
    int32_t x, y, cell;
};

class IPeShape;                             // only handed back to the library

// Positions of a table this system never calls.
#define PE_UNUSED_SLOT(n) virtual void Unused##n () = 0

// Ours, handed to the library, which reports its errors through it.
class IPeErrorHandler {
public:
    virtual void Destroy (unsigned flags) = 0;                                                          // 0
    virtual int  Handle (const char type[], const char description[], const char * const * attributes) = 0;  // 1
};

class IPeCollision {
public:
    virtual void Destroy (unsigned flags) = 0;                                                          // 0
    PE_UNUSED_SLOT(1);
    // The blocking edge: x1, y1, x2, y2, with the open side on its left.
    virtual void GetEdge (int32_t edge[4]) = 0;                                                         // 2
};

class IPePath {
public:
    virtual void               Destroy (unsigned flags) = 0;                                            // 0
    PE_UNUSED_SLOT(1);
    virtual uint32_t           Size () = 0;                                                             // 2
    PE_UNUSED_SLOT(3); PE_UNUSED_SLOT(4);
    virtual const PePosition * Positions () = 0;                                                        // 5
};

class IPeMesh {
public:
    PE_UNUSED_SLOT(0); PE_UNUSED_SLOT(1); PE_UNUSED_SLOT(2); PE_UNUSED_SLOT(3); PE_UNUSED_SLOT(4);
    PE_UNUSED_SLOT(5); PE_UNUSED_SLOT(6); PE_UNUSED_SLOT(7); PE_UNUSED_SLOT(8); PE_UNUSED_SLOT(9);
    PE_UNUSED_SLOT(10); PE_UNUSED_SLOT(11); PE_UNUSED_SLOT(12); PE_UNUSED_SLOT(13); PE_UNUSED_SLOT(14);
    PE_UNUSED_SLOT(15); PE_UNUSED_SLOT(16); PE_UNUSED_SLOT(17);
    virtual PePosition    PlacePoint (const PePoint & point) = 0;                                       // 18
    PE_UNUSED_SLOT(19); PE_UNUSED_SLOT(20); PE_UNUSED_SLOT(21); PE_UNUSED_SLOT(22); PE_UNUSED_SLOT(23);
    PE_UNUSED_SLOT(24); PE_UNUSED_SLOT(25); PE_UNUSED_SLOT(26); PE_UNUSED_SLOT(27); PE_UNUSED_SLOT(28);
    PE_UNUSED_SLOT(29);
    virtual float         HeightAt (const PePosition & position) = 0;                                   // 30
    PE_UNUSED_SLOT(31); PE_UNUSED_SLOT(32); PE_UNUSED_SLOT(33); PE_UNUSED_SLOT(34); PE_UNUSED_SLOT(35);
    PE_UNUSED_SLOT(36); PE_UNUSED_SLOT(37); PE_UNUSED_SLOT(38); PE_UNUSED_SLOT(39); PE_UNUSED_SLOT(40);
    PE_UNUSED_SLOT(41); PE_UNUSED_SLOT(42); PE_UNUSED_SLOT(43);
    virtual void          PrepareCollision (IPeShape * shape, const char * const * options) = 0;        // 44
    virtual void          PreparePaths (IPeShape * shape, const char * const * options) = 0;            // 45
    PE_UNUSED_SLOT(46); PE_UNUSED_SLOT(47); PE_UNUSED_SLOT(48); PE_UNUSED_SLOT(49); PE_UNUSED_SLOT(50);
    PE_UNUSED_SLOT(51); PE_UNUSED_SLOT(52); PE_UNUSED_SLOT(53); PE_UNUSED_SLOT(54); PE_UNUSED_SLOT(55);
    PE_UNUSED_SLOT(56); PE_UNUSED_SLOT(57); PE_UNUSED_SLOT(58); PE_UNUSED_SLOT(59); PE_UNUSED_SLOT(60);
    PE_UNUSED_SLOT(61); PE_UNUSED_SLOT(62);
    // Null when the straight move from `from` reaches (x, y); cell receives where it ends.
    virtual IPeCollision * Collide (IPeShape * shape, const void * context, const PePosition & from, int32_t x,
        int32_t y, int32_t * cell) = 0;                                                                 // 63
    PE_UNUSED_SLOT(64); PE_UNUSED_SLOT(65);
    virtual IPePath *     FindPath (IPeShape * shape, const void * context, const PePosition & start,
        const PePosition & goal) = 0;                                                                   // 66
};

class IPeEngine {
public:
    PE_UNUSED_SLOT(0); PE_UNUSED_SLOT(1); PE_UNUSED_SLOT(2); PE_UNUSED_SLOT(3); PE_UNUSED_SLOT(4);
    PE_UNUSED_SLOT(5); PE_UNUSED_SLOT(6); PE_UNUSED_SLOT(7);
    // A convex shape of count vertices given as 2 x count coordinates.
    virtual IPeShape * CreateShape (int32_t count, const int32_t coordinates[]) = 0;                    // 8
    // Null when the data is not a mesh of the format; errors go to the handler.
    virtual IPeMesh *  LoadMesh (const char format[], const char data[], uint32_t bytes,
        const char * const * options) = 0;                                                             // 9
    PE_UNUSED_SLOT(10); PE_UNUSED_SLOT(11); PE_UNUSED_SLOT(12); PE_UNUSED_SLOT(13); PE_UNUSED_SLOT(14);
    PE_UNUSED_SLOT(15); PE_UNUSED_SLOT(16); PE_UNUSED_SLOT(17);
    // Every mesh and its objects are released: none is used again.
    virtual void       ReleaseMeshes () = 0;                                                            // 18
};

#undef PE_UNUSED_SLOT

// Export ordinal 1: the engine, reporting errors to handler.
typedef IPeEngine * (__stdcall * PeEntryProc) (IPeErrorHandler * handler);
