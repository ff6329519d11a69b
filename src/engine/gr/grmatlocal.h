// Private classes of the material modules (grstage, grmat, grmatbin). Rendering thread
// only; every table holds its objects without a reference, and an object leaves its
// table when it is destroyed.
#pragma once
#include <cstdint>
#include <unordered_map>
#include "engine/gr/grid.h"
#include "engine/gr/grmat.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"

class CIGrTexture;
class CIGrCompiledMaterial;
class CIGrMaterialFile;

//===========================================================================
// Texture stage compiler
//===========================================================================
bool IsGrStageLoadOp (uint32_t op);          // operations 0, 1 and 2
enum EGrStageResult {
    GR_STAGE_OK,        // the pass's records are filled
    GR_STAGE_NO_PASS,   // the layers end before the pass asked for
    GR_STAGE_BROKEN,    // the layers or the counts broke a rule
};
// Fills the records of pass `pass` (stageCounts[pass]: the room on entry, the records
// on return; earlier entries: the counts earlier calls produced) and sets *last when
// it is the final pass. Asserts on anything but GR_STAGE_OK; the checked form returns
// the result, with the text of the rule in *failure (null for GR_STAGE_OK).
void           GrStageCompile (uint32_t layerCount, const uint32_t ops[], const uint32_t flags[], uint32_t pass,
    uint32_t stageCounts[], DdiStage stages[], uint32_t * last);
EGrStageResult IGrStageCompile (uint32_t layerCount, const uint32_t ops[], const uint32_t flags[], uint32_t pass,
    uint32_t stageCounts[], DdiStage stages[], uint32_t * last, const char ** failure);

//===========================================================================
// Content tables: candidates are found by hash and compared by the caller's rule
//===========================================================================
uint32_t IGrMaterialHash (uint32_t hash, const void * bytes, unsigned count);   // the base byte hash, chained
const uint32_t GR_MATERIAL_HASH_SEED = 0x325D1EAE;

template <class T>
class TGrContentTable {
public:
    template <class Equal>
    T * Find (uint32_t hash, Equal equal) const {
        auto range = m_map.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (equal(it->second))
                return it->second;
        return nullptr;
    }
    void Add (T * object, uint32_t hash) { m_map.emplace(hash, object); }
    void Remove (T * object, uint32_t hash) {
        auto range = m_map.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == object) {
                m_map.erase(it);
                return;
            }
    }
    unsigned Count () const { return (unsigned)m_map.size(); }

private:
    std::unordered_multimap<uint32_t, T *> m_map;
};

//===========================================================================
// Texture sets (DDI type 0)
//===========================================================================
class CIGrTextureSet : public GrIdObject {
public:
    ~CIGrTextureSet () override;
    void RefreshIds ();                     // when the texture-change counter moved
    bool IsReady ();                        // latched once every texture is ready

    uint32_t               m_allReady = 0;
    TArray<CIGrTexture *>  m_textures;
    TArray<uint32_t>       m_ids;
    uint32_t               m_changeCounter = 0;
    uint32_t               m_typeBits = 0;
    uint32_t               m_hash = 0;
    bool                   m_inTable = false;
};

// One reference for the caller; textures named by their handle objects.
CIGrTextureSet * IGrTextureSetFindOrAdd (unsigned count, CIGrTexture * const textures[]);

//===========================================================================
// Shader data and shaders (DDI type 7)
//===========================================================================
class CIGrShaderData : public CRefObject {
public:
    explicit CIGrShaderData (uint32_t type) : m_type(type) {}
    ~CIGrShaderData () override;

    uint32_t          m_type;               // 0 compiled bytes, 1 multi-pass, 2 layered
    TArray<uint8_t>   m_bytes;              // type 0
    TArray<uint32_t>  m_passCounts;         // type 1: records per pass
    TArray<DdiStage>  m_stages;             // type 1
    TArray<uint32_t>  m_texOp;              // type 2, one per layer
    TArray<int32_t>   m_texArray;
    TArray<int32_t>   m_texTransform;
    TArray<uint32_t>  m_texFlags;
};

const uint32_t GR_SHADER_GIVEN_MASK  = 0x3381B9FE;   // flags given at creation: compared and hashed
const uint32_t GR_SHADER_TRANSLUCENT = 0x4000000;

enum EGrShaderKind { GR_SHADER_LAYERED, GR_SHADER_MULTI_PASS, GR_SHADER_PROGRAMMABLE, GR_SHADER_BINARY };

class CIGrShader : public GrIdObject {
public:
    explicit CIGrShader (EGrShaderKind kind) : m_kind(kind) {}
    ~CIGrShader () override;

    // Records of one pass into stages; stageCounts[pass] is the room on entry and the
    // records on return. 0 when the pass cannot be described (the caller's room, or
    // data that holds no such pass).
    virtual uint32_t GetPass (uint32_t pass, uint32_t stageCounts[], DdiStage stages[], uint32_t * last) = 0;
    virtual uint32_t GetBinaryValue (uint32_t) { return 0xFFFFFFFF; }
    virtual uint32_t IsBinary () const { return 0; }

    EGrShaderKind    m_kind;
    CIGrShaderData * m_data = nullptr;
    uint32_t         m_flags = 0;
    uint32_t         m_texArrayRange = 0;
    uint32_t         m_texTransformRange = 0;
    uint32_t         m_hash = 0;
    bool             m_inTable = false;
};

// Completes compiled stage records for the driver: argument masks and the ops they
// imply, the two program words; coordinate source and transform stay to the caller.
void IGrShaderCompleteStages (DdiStage stages[], uint32_t count);

//===========================================================================
// Materials
//===========================================================================
class CIGrMaterial : public CRefObject {
public:
    ~CIGrMaterial () override;

    CIGrTextureSet * m_textureSet = nullptr;
    uint32_t         m_flags = 0;
    uint32_t         m_ready = 1;
    CIGrShader *     m_shader = nullptr;
    uint32_t         m_sortOrder = 0;
    uint32_t         m_valid = 1;
    uint32_t         m_hash = 0;
    bool             m_inTable = false;
};

// Takes over the caller's references on set and shader; one reference for the caller.
CIGrMaterial * IGrMaterialFindOrAdd (CIGrTextureSet * set, CIGrShader * shader, uint32_t flags, uint32_t sortOrder);
// Re-keys a material after validation changed its shader or sort order.
void           IGrMaterialRekey (CIGrMaterial * material);
HGrMaterial    IGrMaterialMakeHandle (CIGrMaterial * material);
CIGrMaterial * IGrMaterialFromHandle (HGrMaterial material);
// The handle objects of texture handles, from the last to the first; false when one
// has none (asserted by the caller with its own text).
bool           IGrMaterialLookupTextures (unsigned count, const HGrTexture textures[], CIGrTexture * out[]);

// Object operations of the model and device code.
CIGrMaterial * IGrMaterialCreate (uint32_t layerCount, CIGrTexture * const textures[], const uint32_t texOp[],
    const uint32_t texFlags[], const int32_t texArray[], const int32_t texTransform[], uint32_t materialFlags,
    uint32_t sortOrder);
void     IGrMaterialRelease (CIGrMaterial * material);
bool     IGrMaterialIsReady (CIGrMaterial * material);
void     IGrMaterialGetDrawInfo (CIGrMaterial * material, uint32_t * shaderId, uint32_t * shaderFlags,
    uint32_t * textureSetId, uint32_t * materialFlags, uint32_t * sortOrder);
uint32_t IGrMaterialGetTexArrayRange (CIGrMaterial * material);
uint32_t IGrMaterialGetTexTransformRange (CIGrMaterial * material);
uint32_t IGrMaterialIsValid (CIGrMaterial * material);
void     IGrMaterialMarkTexturesUsed (CIGrMaterial * material, uint32_t deviceId, uint32_t valueIndex, float depth);

// Texture flag rules of fixed-function layers: null, or the broken rule.
const char * IGrMaterialCheckTexFlags (uint32_t flags);
const char * IGrMaterialCheckTexFlagsAll (unsigned count, const uint32_t flags[]);

//===========================================================================
// Programs, compiled materials and material files (grmatbin)
//===========================================================================
class CIGrConstantNames : public CRefObject {
public:
    ~CIGrConstantNames () override;
    TArray<char *> m_names;
    uint32_t       m_hash = 0;
};

class CIGrMaterialProgram : public GrIdObject {
public:
    ~CIGrMaterialProgram () override;
    TArray<uint8_t>     m_code;
    uint32_t            m_kind = 0;
    CIGrConstantNames * m_names = nullptr;
    uint32_t            m_hash = 0;
    bool                m_inTable = false;
};

CIGrMaterialProgram * IGrMaterialProgramFromHandle (HGrMaterialProgram program);

class CIGrCompiledMaterial : public CRefObject {
public:
    ~CIGrCompiledMaterial () override;
    // The data a reader may use now: a material file still loading is waited for.
    const TArray<uint8_t> * AccessData ();

    CIGrShaderData *   m_data = nullptr;    // type 0, null before anything was loaded
    CIGrMaterialFile * m_file = nullptr;
    uint32_t           m_values[4] = {};
    uint32_t           m_hash = 0;
    bool               m_inTable = false;
};

class CIGrMaterialFile {
public:
    CIGrMaterialFile (const wchar_t name[], CIGrCompiledMaterial * compiled);
    ~CIGrMaterialFile ();                   // leaves the table and the list, closes its file

    wchar_t *              m_name;
    uint32_t               m_hash;
    HFile                  m_file = nullptr;
    CIGrCompiledMaterial * m_compiled;
    TLink<CIGrMaterialFile> m_pendingLink;
};

// The chunk (tag, size, payload) with that tag whose payload lies wholly inside the
// data, or null.
const uint8_t * IGrMaterialFindChunk (const uint8_t * data, uint32_t bytes, uint32_t tag);
const uint32_t GR_CHUNK_GRMT = 0x544D5247;  // "GRMT"
const uint32_t GR_CHUNK_GRSN = 0x4E535247;  // "GRSN"
const uint32_t GR_AMAT_SIGNATURE = 0x54414D41;
const uint32_t GR_AMAT_VERSION   = 4;

uint32_t GrMaterialBinaryShaderFlags (uint32_t materialFlags);
const uint32_t GR_MATERIAL_BINARY_INVALID_FLAGS = 0x718418;

void IGrMaterialValidate (CIGrMaterial * material);
bool IGrMaterialLoadFile (CIGrMaterialFile * file, bool wait);
unsigned  IGrMaterialFileCount ();          // tests only: entries alive
unsigned  IGrMaterialPendingCount ();       // tests only: entries whose load has not finished

// Module state of the binary side (start-up: the compiled-material, binary shader and
// file tables and the pending list).
void IGrMaterialStartup ();
void IGrMaterialShutdown ();

// Call-backs 0, 23, 26 to 29.
void         DdiTextureSetGetTextures (uint32_t textureSetId, uint32_t * count, const uint32_t ** textureIds);
uint32_t     DdiShaderGetStage (uint32_t shaderId, uint32_t pass, uint32_t * stageCounts, DdiStage * stages,
    uint32_t * shaderFlags, uint32_t * lastPass);
const void * DdiShaderGetBinary (uint32_t shaderId, uint32_t chunkTag, uint32_t * shaderFlags,
    uint32_t * transformCount, const uint32_t ** transformIndexes);
void         DdiProgram8GetInfo (uint32_t programId, uint32_t * bytes, const void ** code, uint32_t * constantCount,
    const char * const ** constantNames);
void         DdiProgram9GetInfo (uint32_t programId, uint32_t * bytes, const void ** code, uint32_t * constantCount,
    const char * const ** constantNames);
uint32_t     DdiShaderIsBinary (uint32_t shaderId);
