// Private classes of the texture modules (grtex2d, grtexmod, grtexcube, grtexfile,
// grtexsheet). Rendering thread only.
#pragma once
#include <cstdint>
#include "engine/gr/grid.h"
#include "engine/gr/grtex.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"

class CIGrTexture;
class CIGrTextureFile;
class CIGrTextureMod;

// Files are polled at most once in this many frames; a frame's loading stops once more
// than this many bytes were read.
const uint32_t GR_TEXTURE_POLL_FRAMES  = 10;
const uint32_t GR_TEXTURE_FRAME_BYTES  = 65535;
const uint32_t GR_TEXTURE_MIN_SIDE     = 4;
const uint32_t GR_TEXTURE_NO_BUDGET    = 0xFFFFFFFF;

// The built-in 4 x 4 DXT1 block of 0xFF bytes: both colours white, every index 3,
// which DXT1 decodes as transparent black.
extern const uint8_t g_grTexturePlaceholder[8];

// Flags as a data object stores them: ownership transfer dropped, implications added.
uint32_t IGrTextureNormalizeFlags (uint32_t flags);
// Powers of two, both sides at least 4.
bool     IGrTextureCheckDimsError (Coord2u dims);
// Level count of new bits: the wanted count with GR_TEXTURE_FORCE_MIP_LEVELS, else one
// for single-level textures, else the whole chain.
unsigned IGrTextureLevelCount (uint32_t flags, Coord2u dims, unsigned levelsWanted);
// The problem of a decoded file's dimensions for its warning, or null.
const wchar_t * IGrTextureFileDimsProblem (Coord2u dims);
// Converts one level into driver memory; null source bits convert the placeholder
// (dimensions capped at 4). A slow conversion is traced under the caller's name.
void     IGrTextureBltLevel (const char caller[], void * destBits, uint32_t destFormat, uint32_t destPitch,
    const void * source, EGrFormat format, Coord2u dims);
inline Coord2u IGrTextureLevelDims (Coord2u dims, unsigned level) {
    const Coord2u out = { dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1 };
    return out;
}
// Tells the debug trace hook that an adoption asked of caller was refused (the bits
// were copied): "<caller>(): Transfer of <what> ownership rejected (<w>x<h>, <n> levels)".
void     IGrTextureTraceRefused (const char caller[], const char what[], Coord2u dims, unsigned levels);
// Fills levels levelsGiven .. levels - 1 from the ones above (left as they are for the
// formats without a mip filter).
void     IGrTextureGenerateLevels (void * const bits[], EGrFormat format, Coord2u dims, unsigned levelsGiven,
    unsigned levels);
// ImgBltRect over the destination's levels that the source has as well (from its
// level 0 on); the rectangle's part of the destination's further levels is rebuilt from
// the levels above, so a source with fewer levels is never read past its last one.
void     IGrTextureBltRect (void * const destBits[], EGrFormat destFormat, Coord2u destPos, Coord2u destDims,
    unsigned destLevels, const void * const sourceBits[], EGrFormat sourceFormat, Rect2u sourceRect,
    Coord2u sourceDims, unsigned sourceLevels, uint32_t bltFlags, unsigned * result);

//===========================================================================
// Texture data: what the driver call-backs reach by DDI id (type 10)
//===========================================================================
class CIGrTextureData : public GrIdObject {
public:
    explicit CIGrTextureData (uint32_t flags);
    ~CIGrTextureData () override;

    // Owners are handle objects; each holds a reference on its data. A data that does
    // not allow modification has one owner, shared read-only by every handle.
    void             AttachOwner (CIGrTexture * texture, bool readOnly);
    virtual void     DetachOwner (CIGrTexture * texture);
    virtual void     ReleaseBits () {}
    virtual void     Prepare () {}               // file loaded, queued modifications applied
    virtual void     GetDesc (Coord2u * dims, uint32_t * levels, uint32_t * flags) = 0;
    virtual EGrFormat GetFormat () const = 0;
    virtual uint32_t GetTextureType () const = 0;
    // Loading from a file: the decoded bytes (checked, given the placeholder when bad)
    // and the placeholder of a file that failed.
    virtual void     DecodeFile (CIGrTextureFile * file, unsigned bytes, const void * data) = 0;
    virtual void     SetPlaceholder () = 0;
    virtual const wchar_t * Kind () const = 0;   // names the texture in warnings

    uint32_t GetFlags () const       { return m_flags; }
    bool     IsRenderTarget () const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    bool     IsReady () const        { return m_ready != 0; }

    Coord2u       m_dims;
    uint32_t      m_flags;
    EGrFormat     m_format;                 // GR_FORMATS while there is no image
    uint32_t      m_levels;
    uint32_t      m_ownerCount;
    CIGrTexture * m_readOnlyTexture;
    uint32_t      m_ready;
    uint32_t      m_changed;                // the driver's copy was dropped; cleared by the description
};

// The handle object behind HGrTexture and HGrTextureCube.
typedef void (* GrTextureReleaseProc) (void * releaseData);
class CIGrTexture : public CRefObject {
public:
    CIGrTexture (CIGrTextureData * data, bool readOnly);
    ~CIGrTexture () override;

    CIGrTextureData *    m_data;
    GrTextureReleaseProc m_releaseProc;     // texture sheets: gives the rectangle back
    void *               m_releaseData;
};

CIGrTexture * IGrTextureFromHandle (HGrTexture texture);
HGrTexture    IGrTextureMakeHandle (CIGrTexture * texture);
// The data of a live texture id of either kind (asserted).
CIGrTextureData * IGrTextureDataFromId (uint32_t textureId);

//===========================================================================
// Files: one record per (name, single-level choice), shared through a by-name cache,
// loading through a pending list polled at the end of frames
//===========================================================================
class CIGrTextureLoader;

class CIGrTextureFile {
public:
    CIGrTextureFile (CIGrTextureLoader * loader, const wchar_t name[], uint32_t key, CIGrTextureData * data);
    ~CIGrTextureFile ();                    // leaves the cache and the list, closes the file

    // One load step: opens the file, and once its bytes are there (at once with force)
    // decodes them. False only when the file cannot be found (the warning is given).
    bool Load (bool force, unsigned * tally);
    bool IsPending () const { return m_pendingLink.IsLinked(); }
    void MakePending ();                    // back to the end of the pending list
    void LeaveCache ()      { m_cacheLink.Unlink(); }

    // Logs "<kind> '<name>' <problem>" at severity 2, the name of an archive file as
    // its id, and gives the data its placeholder.
    void Fail (const wchar_t problem[]);

    CIGrTextureData * m_data;               // the data it fills
    wchar_t *  m_name;
    uint32_t   m_key;                       // 1 mip-mapped, 0 single level
    uint32_t   m_hash;
    uint32_t   m_frameStamp;
    HFile      m_file;                      // while a read is in progress
    TLink<CIGrTextureFile> m_cacheLink;
    TLink<CIGrTextureFile> m_pendingLink;

private:
    CIGrTextureLoader * m_loader;
};

class CIGrTextureLoader {
public:
    CIGrTextureLoader ();
    CIGrTextureFile * Find (const wchar_t name[], uint32_t key) const;
    void              Add (CIGrTextureFile * file);         // into the cache and the pending list
    void              EndFrame ();                          // polls due files within the byte budget

    TList<CIGrTextureFile>         m_pending;
    uint32_t                       m_frame;

private:
    void Grow ();
    TArray<TList<CIGrTextureFile>> m_slots;
    unsigned                       m_count;
};

//===========================================================================
// 2-D texture data
//===========================================================================
class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData (uint32_t flags);
    ~CIGrTexture2dData () override;

    void      DetachOwner (CIGrTexture * texture) override;
    void      ReleaseBits () override;
    void      Prepare () override;
    void      GetDesc (Coord2u * dims, uint32_t * levels, uint32_t * flags) override;
    EGrFormat GetFormat () const override { return m_format; }
    uint32_t  GetTextureType () const override { return DDI_TEXTURE_2D; }

    // True when an adoption asked for was refused (the block was copied and freed).
    void      DecodeFile (CIGrTextureFile * file, unsigned bytes, const void * data) override;
    void      SetPlaceholder () override;
    const wchar_t * Kind () const override { return L"Texture"; }

    bool SetBits (void ** bits, EGrFormat format, Coord2u dims, unsigned levelsGiven, unsigned levelsWanted,
        bool adopt);
    void FinishLoad ();                     // waits for a pending file
    void Reload (bool force);
    void MarkChanged ();
    void AddChangedRect (const Rect2u & rect);
    void AddChangedLevel0 ();
    bool IsReadyNoMods () const { return m_ready && !m_modHead; }

    // Modifications (grtexmod.cpp).
    void ApplyMods (bool force);
    void DropMods ();
    void ProcessBlt (CIGrTexture2dData * source, Coord2u destPos, Rect2u sourceRect, unsigned sourceLevel,
        uint32_t bltFlags);
    void ProcessRemoveLevel (bool markChanged);
    void ProcessDuplicate (CIGrTexture2dData * source);

    // The rectangles changed since the last flush, each told to the devices apart: pages
    // added far apart in one frame (a glyph sheet's) are not one rectangle spanning the
    // sheet. Touching ones merge; past the bound, the new one joins the one it grows least.
    static const unsigned    CHANGED_RECTS = 4;
    void **                  m_bits;
    Rect2u                   m_changedRects[CHANGED_RECTS];
    unsigned                 m_changedRectCount;
    CIGrTextureFile *        m_file;
    uint32_t                 m_sourceValid;
    CIGrTextureMod *         m_modHead;
    CIGrTextureMod *         m_modTail;
    TLink<CIGrTexture2dData> m_pendingModLink;
    TLink<CIGrTexture2dData> m_changedLink;
};

CIGrTexture2dData * IGrTexture2dFromHandle (HGrTexture texture);
// A handle object on new 2-D data with one reference held by the caller.
CIGrTexture *       IGrTextureCreate (void ** bits, EGrFormat format, Coord2u dims, unsigned levels, uint32_t flags);
// Modifications: the module's queue state.
void                IGrTextureModStartup ();
void                IGrTextureModShutdown ();
unsigned            IGrTextureGetCopyCount ();
void                IGrTextureMakeWritable (CIGrTexture * texture);
void                IGrTextureModEndFrame ();      // the modification walk

// Tests only: 2-D textures alive, the file cache's size, and whether a texture's data
// has its final bits (ready and nothing queued).
unsigned IGrTextureGetCount ();
bool     IGrTextureIsFinal (HGrTexture texture);

//===========================================================================
// Modification nodes: in the queue of their target and of their source
//===========================================================================
const uint32_t GR_TEXMOD_ADJUST_COLOR = 1;
const uint32_t GR_TEXMOD_BLIT         = 3;
const uint32_t GR_TEXMOD_DUPLICATE    = 4;
const uint32_t GR_TEXMOD_REMOVE_LEVEL = 7;
const uint32_t GR_TEXMOD_UNPACK_ALPHA = 8;

struct GrTextureModLink {
    CIGrTexture2dData * data;               // null: no such side
    CIGrTextureMod *    prev;
    CIGrTextureMod *    next;
};

class CIGrTextureMod {
public:
    GrTextureModLink m_source;              // holds a reference on the source data
    GrTextureModLink m_target;
    uint32_t         m_modType;
    union {
        struct { float brightness, contrast, hue, saturation, value; } adjust;
        struct { Coord2u destPos; Rect2u sourceRect; uint32_t sourceLevel; uint32_t bltFlags; } blit;
        struct { uint32_t markChanged; } removeLevel;
        struct { uint32_t half; } unpack;
    } m_args;
};

//===========================================================================
// Cube textures
//===========================================================================
void     IGrTextureCubeStartup ();
void     IGrTextureCubeShutdown ();
unsigned IGrTextureCubeGetCount ();         // tests only

//===========================================================================
// Texture sheets: the split-tree packer
//===========================================================================
class CIGrRectangleSheet {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;
        Node *   parent;
        uint32_t used;
        Node *   child[2];
        uint32_t x0, y0, x1, y1;            // x1 and y1 exclusive
    };

    explicit CIGrRectangleSheet (Coord2u dims);
    ~CIGrRectangleSheet ();

    Node *   Alloc (Coord2u dims);          // null when it does not fit
    void     Free (Node * node);
    bool     HasRoom (Coord2u dims);
    bool     IsFull () const      { return !m_freeTexels; }
    uint32_t FreeTexels () const  { return m_freeTexels; }
    uint32_t TotalTexels () const { return m_totalTexels; }
    const Node * Root () const    { return m_root; }

private:
    Node * NewNode (Node * parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    Node * Find (Node * node, uint32_t w, uint32_t h, bool probe);
    void   Merge (Node * node);             // a free leaf: fold free sibling pairs upward
    void   FreeTree (Node * node);

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node *   m_root;
    CPool    m_pool;                        // nodes; steady-state use does not touch the heap
};

class CIGrTextureSheet;
CIGrTextureSheet * IGrTextureSheetCreate (Coord2u dims, EGrFormat format, uint32_t textureFlags);
void               IGrTextureSheetDestroy (CIGrTextureSheet * sheet);
// A handle object (one reference for the caller) on the sheet texture for a new
// rectangle holding the top-left dataDims of the image, or null.
CIGrTexture *      IGrTextureSheetAllocImage (CIGrTextureSheet * sheet, Coord2u dataDims, void * const bits[],
    EGrFormat format, Coord2u dims, unsigned levels, Rect2u * rect);
const CIGrRectangleSheet * IGrTextureSheetGetPacker (HGrTextureSheet sheet);   // tests only
