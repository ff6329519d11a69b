// The per-thread text context and its pool of text buffers.
#include "engine/text/textint.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

namespace {

// The free list is trimmed to this length by TextRecycleBuffers; the lists themselves have no
// limit while buffers are being handed out.
const unsigned TEXT_BUFFERS_KEPT = 16;

void * TextContextCreate () {
    return new TextContext;
}

void TextContextDestroy (void * value) {
    delete (TextContext *)value;
}

// The constructor of the single static instance registers both procedures during static
// initialisation, so no set-up call is needed.
struct TextRegister {
    TextRegister () {
        PropRegisterCreateProc(PROP_SLOT_TEXT, TextContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_TEXT, TextContextDestroy);
    }
} s_register;

} // namespace

TextContext::TextContext () : decodeIdArray(64) {
    // Both buffer lists use the same link, so a buffer is on one of them at a time and linking it
    // to one takes it off the other. The two request lists work the same way.
    inUseList.SetLinkOffset(&TextBuffer::m_link);
    freeList.SetLinkOffset(&TextBuffer::m_link);
    activeList.SetLinkOffset(&TextDecodeRequest::m_link);
    freeRequests.SetLinkOffset(&TextDecodeRequest::m_link);
}

TextContext::~TextContext () {
    // Each loop relies on delete taking the object off its list, which makes the next object the
    // head.
    while (TextBuffer * buffer = inUseList.Head())
        delete buffer;
    while (TextBuffer * buffer = freeList.Head())
        delete buffer;
    while (TextDecodeRequest * request = activeList.Head())
        delete request;
    while (TextDecodeRequest * request = freeRequests.Head())
        delete request;
}

TextContext * TextGetContext () {
    TextContext * context = (TextContext *)PropGet(PROP_SLOT_TEXT);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use (as the game-state
        // clients' do); its clean-up at exit calls the destroy procedure.
        context = (TextContext *)TextContextCreate();
        PropSet(PROP_SLOT_TEXT, context);
    }
    ASSERT(context);
    return context;
}

// The array stays owned by the context: the caller must not delete it, and may use it only until
// TextRecycleBuffers puts every handed-out buffer back for reuse.
TArray<wchar_t> * TextGetBuffer () {
    TextContext * context = TextGetContext();
    TextBuffer * buffer = context->freeList.Head();
    if (buffer)
        --context->m_freeCount;
    else
        buffer = new TextBuffer;
    context->inUseList.LinkTail(buffer);
    ++context->inUseCount;
    // A recycled buffer still holds the text of its last use.
    buffer->m_array.SetCount(0);
    return &buffer->m_array;
}

void TextRecycleBuffers () {
    TextContext * context = TextGetContext();
    while (TextBuffer * buffer = context->inUseList.Head())
        context->freeList.LinkTail(buffer);
    // With 5 buffers free and 20 in use the free count becomes 25, and the loop below deletes 9
    // from the head to leave 16.
    context->m_freeCount += context->inUseCount;
    context->inUseCount = 0;
    while (context->m_freeCount > TEXT_BUFFERS_KEPT) {
        delete context->freeList.Head();
        --context->m_freeCount;
    }
}

void TextSetStringCount (unsigned count, const CBitArray * encrypted) {
    TextContext * context = TextGetContext();
    // Once a non-zero count is set, later calls must repeat it; the encrypted bits may change, and
    // a null array clears them.
    ASSERT(!context->strCount || (context->strCount == count));
    context->strCount = count;
    if (encrypted)
        context->encrypted = *encrypted;
    else
        context->encrypted.Clear();
}

void TextLogWords (const wchar_t words[], unsigned count) {
    wchar_t line[8 * 5 + 1];
    for (unsigned i = 0; i < count; i += 8) {
        unsigned n = 0;
        // A word takes four hex digits and a space, so eight fill 40 characters and the terminator
        // the 41st. The cast to 16 bits keeps it at four digits where wchar_t is wider. Ten words
        // give a line of eight and a line of two.
        for (unsigned k = i; k < count && k < i + 8; ++k)
            n += StrPrintf(line + n, ARRSIZE(line) - n, L"%04x ", (unsigned)(uint16_t)words[k]);
        LogMsgW(2, L"%s", line);
    }
}
