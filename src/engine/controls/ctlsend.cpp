// The generic control-message senders, by the shape of what they pass.
#include <cstdarg>
#include "engine/controls/ctldef.h"

namespace {

// Wraps FrameSendMsg in typed helpers, one for each pairing of a message number with a shape of
// arguments. Values travel inside the data pointer, records as the address of a local, and answers
// come back as the handler's return, through result or through data. The same number appears with
// several shapes, because its meaning belongs to the control that receives it, so a caller must
// pick the shape that control reads. Records and answer words live on the sender's stack, so a
// handler must not keep their addresses after it returns.
uint32_t SendValue (FrameId frameId, uint32_t msgId, uintptr_t value) {
    return FrameSendMsg(frameId, msgId, (void *)value, nullptr);
}

// The control must answer; the word is still zeroed so that nothing undefined is read.
uint32_t Get (FrameId frameId, uint32_t msgId, void * data) {
    uint32_t answer = 0;
    FrameSendMsg(frameId, msgId, data, &answer);
    return answer;
}

// The answer word goes in as data and result is null, for messages whose handler writes its answer
// through data. It starts at zero, so a handler that writes nothing yields 0.
uint32_t GetThroughData (FrameId frameId, uint32_t msgId) {
    uint32_t answer = 0;
    FrameSendMsg(frameId, msgId, &answer, nullptr);
    return answer;
}

// The handler reads both words from one record and may answer through result, which is handed on
// untouched. The handler's return value comes back separately.
uint32_t SendPair (FrameId frameId, uint32_t msgId, uint32_t a, void * result, uint32_t b) {
    CtlMsgPair pair = { a, b };
    return FrameSendMsg(frameId, msgId, &pair, result);
}

// Where va_list is an array type, a parameter of that type is really a pointer, and its address
// would have the wrong type. The local copy is a genuine va_list, so the handler can take data as
// a va_list pointer and read from it.
uint32_t SendArgs (FrameId frameId, uint32_t msgId, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const uint32_t answer = FrameSendMsg(frameId, msgId, &copy, nullptr);
    va_end(copy);
    return answer;
}

} // namespace

// For messages that carry nothing: both pointers are null, and the only answer is the handler's
// return value.
uint32_t CtlSendMsg70 (FrameId frameId) { return FrameSendMsg(frameId, 70, nullptr, nullptr); }
uint32_t CtlSendMsg72 (FrameId frameId) { return FrameSendMsg(frameId, 72, nullptr, nullptr); }
uint32_t CtlSendMsg73 (FrameId frameId) { return FrameSendMsg(frameId, 73, nullptr, nullptr); }
uint32_t CtlSendMsg79 (FrameId frameId) { return FrameSendMsg(frameId, 79, nullptr, nullptr); }

// The value is converted to an integer, so a fraction cannot travel this way: 0.5f would arrive as
// 0. Pass such values by pointer instead.
uint32_t CtlSendMsg71Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 71, value); }
uint32_t CtlSendMsg72Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 72, value); }
uint32_t CtlSendMsg73Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 73, value); }
uint32_t CtlSendMsg74Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 74, value); }
uint32_t CtlSendMsg75Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 75, value); }
uint32_t CtlSendMsg76Ptr (FrameId frameId, const void * ptr)  { return SendValue(frameId, 76, (uintptr_t)ptr); }
uint32_t CtlSendMsg77Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 77, value); }
uint32_t CtlSendMsg78Ptr (FrameId frameId, const void * ptr)  { return SendValue(frameId, 78, (uintptr_t)ptr); }
uint32_t CtlSendMsg79Ptr (FrameId frameId, const void * ptr)  { return SendValue(frameId, 79, (uintptr_t)ptr); }
uint32_t CtlSendMsg80Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 80, value); }
uint32_t CtlSendMsg81Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 81, value); }
uint32_t CtlSendMsg82Value (FrameId frameId, uintptr_t value) { return SendValue(frameId, 82, value); }
uint32_t CtlSendMsg83Ptr (FrameId frameId, const void * ptr)  { return SendValue(frameId, 83, (uintptr_t)ptr); }

// The result pointer sits between the two words in the parameter list, while the record holds them
// side by side as a, b.
uint32_t CtlSendMsg71Pair (FrameId frameId, uint32_t a, void * result, uint32_t b) {
    return SendPair(frameId, 71, a, result, b);
}

uint32_t CtlSendMsg72Pair (FrameId frameId, uint32_t a, void * result, uint32_t b) {
    return SendPair(frameId, 72, a, result, b);
}

uint32_t CtlSendMsg83Pair (FrameId frameId, uint32_t a, uint32_t b) {
    return SendPair(frameId, 83, a, nullptr, b);
}

uint32_t CtlSendMsg77Triple (FrameId frameId, uint32_t a, uint32_t b, uint32_t c) {
    CtlMsgTriple triple = { a, b, c };
    return FrameSendMsg(frameId, 77, &triple, nullptr);
}

// Question and answer share one record: the handler reads the value and writes the second member,
// which stays 0 if it doesn't.
uint32_t CtlGetMsg78Rec (FrameId frameId, uint32_t value) {
    CtlMsgValueAnswer rec = { value, 0 };
    FrameSendMsg(frameId, 78, &rec, nullptr);
    return rec.answer;
}

// The handler must know the number and types of the arguments, as nothing here describes them.
// Default promotions apply, so a float has to be read as a double.
uint32_t CtlSendMsg73Args (FrameId frameId, ...) {
    va_list args;
    va_start(args, frameId);
    const uint32_t answer = SendArgs(frameId, 73, args);
    va_end(args);
    return answer;
}

uint32_t CtlSendMsg76Args (FrameId frameId, ...) {
    va_list args;
    va_start(args, frameId);
    const uint32_t answer = SendArgs(frameId, 76, args);
    va_end(args);
    return answer;
}

uint32_t CtlSendMsg80Args (FrameId frameId, ...) {
    va_list args;
    va_start(args, frameId);
    const uint32_t answer = SendArgs(frameId, 80, args);
    va_end(args);
    return answer;
}

// The answer is preset to the first word, so an unanswered message gives back w0 and not 0. The
// handler's own return value is dropped.
uint32_t CtlSendMsg70Rec (FrameId frameId, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    CtlMsgFive rec = { { w0, w1, w2, w3, w4 } };
    uint32_t answer = w0;
    FrameSendMsg(frameId, 70, &rec, &answer);
    return answer;
}

uint32_t CtlGetMsg71 (FrameId frameId) { return Get(frameId, 71, nullptr); }
uint32_t CtlGetMsg72 (FrameId frameId) { return Get(frameId, 72, nullptr); }
uint32_t CtlGetMsg73 (FrameId frameId) { return Get(frameId, 73, nullptr); }
uint32_t CtlGetMsg77 (FrameId frameId) { return Get(frameId, 77, nullptr); }

// The value goes in through data and the answer comes out through result, so the handler can use
// both at once.
uint32_t CtlGetMsg74Value (FrameId frameId, uintptr_t value) { return Get(frameId, 74, (void *)value); }
uint32_t CtlGetMsg75Value (FrameId frameId, uintptr_t value) { return Get(frameId, 75, (void *)value); }
uint32_t CtlGetMsg76Value (FrameId frameId, uintptr_t value) { return Get(frameId, 76, (void *)value); }
uint32_t CtlGetMsg78Value (FrameId frameId, uintptr_t value) { return Get(frameId, 78, (void *)value); }

// These take the same path as the plain getters above, and an unanswered message reads as 0.
uint32_t CtlGetMsg70OrZero (FrameId frameId) { return Get(frameId, 70, nullptr); }
uint32_t CtlGetMsg71OrZero (FrameId frameId) { return Get(frameId, 71, nullptr); }
uint32_t CtlGetMsg72OrZero (FrameId frameId) { return Get(frameId, 72, nullptr); }
uint32_t CtlGetMsg73OrZero (FrameId frameId) { return Get(frameId, 73, nullptr); }
uint32_t CtlGetMsg74OrZero (FrameId frameId) { return Get(frameId, 74, nullptr); }

// Unlike the getters above, these leave result null, so the handler has to write through data.
uint32_t CtlGetMsg74DataOrZero (FrameId frameId) { return GetThroughData(frameId, 74); }
uint32_t CtlGetMsg76DataOrZero (FrameId frameId) { return GetThroughData(frameId, 76); }
