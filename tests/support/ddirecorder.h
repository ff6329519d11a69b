// A recording driver for tests of the graphics core: it takes the Direct3D 9 slot of
// the core's interface table while it lives, records every buffer the core hands over,
// checks the driver contract (engine/gr/ddi.h) and answers as the test sets (0 unless
// told otherwise). Like the real driver it copies the call-back table from the create
// command, writes the data that commands 8, 16, 26 and 27 ask for through their
// addresses, reads results 2 and 3 as 0, and answers 9 to commands without a handler.
// Tests call back into the core through Callbacks(), as the driver does.
//
// Header only, for test programs. One recorder at a time.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "engine/gr/ddi.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/img/imgfmt.h"

namespace ddirec {

// One record as the driver saw it.
struct Record {
    uint32_t             deviceId;
    uint32_t             command;
    std::vector<uint8_t> bytes;

    // T must be a plain struct that can be copied bytewise. The bytes are copied out, so the
    // result doesn't depend on the record's alignment or lifetime. A record shorter than T fails
    // the test but still gives a defined value: the bytes it has, then zeros.
    template <class T>
    T As () const {
        T value;
        EXPECT_GE(bytes.size(), sizeof(T)) << "record of command " << command;
        memset(&value, 0, sizeof(value));
        memcpy(&value, bytes.data(), bytes.size() < sizeof(T) ? bytes.size() : sizeof(T));
        return value;
    }
    // A word past the end reads as 0 without a failure: in a 16-byte record index 3 is the last
    // real word (4 * 4 <= 16) and index 4 gives 0. Check bytes.size() where a missing word must
    // not pass for a zero one.
    uint32_t Word (unsigned index) const {
        uint32_t word = 0;
        if ((index + 1) * 4 <= bytes.size())
            memcpy(&word, bytes.data() + index * 4, 4);
        return word;
    }
};

// One call of the driver entry, kept whole, so a test can tell which records were handed over
// together.
struct Buffer {
    uint32_t             deviceId;
    std::vector<uint8_t> bytes;
};

struct Mode {
    uint32_t width, height, colorBits, refreshRate;
};

class CRecorder {
public:
    // s_current is set before the entry is installed because Entry goes through it without a
    // check. The destructor undoes the two in the opposite order for the same reason.
    CRecorder () {
        EXPECT_EQ(nullptr, s_current) << "one recording driver at a time";
        s_current = this;
        m_previous = IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, Entry);
    }
    ~CRecorder () {
        IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, m_previous);
        s_current = nullptr;
    }
    // A copy's destructor would put the previous driver entry back and clear s_current while the
    // first recorder is still in use.
    CRecorder (const CRecorder &) = delete;
    CRecorder & operator= (const CRecorder &) = delete;

    // The result of every record of a command (0 unless set).
    void SetResult (uint32_t command, uint32_t result) {
        // ASSERT_LT returns from this function on failure, so a command number out of range
        // doesn't reach the arrays.
        ASSERT_LT(command, (uint32_t)DDI_COMMANDS);
        m_results[command] = result;
        // The separate flag lets a test set 0 as well: without it a 0 could not replace a result
        // such as DDI_RESULT_NO_MODE that Execute found by itself.
        m_resultSet[command] = true;
    }

    // What the data commands answer.
    std::wstring      adapterName = L"Recording adapter";
    uint32_t          adapterFlags = 0;
    uint32_t          videoMemory = 0;
    // Adapter queries and mode queries with an index at or above this answer DDI_RESULT_NO_DEVICE.
    uint32_t          adapterCount = 1;
    // One list for every adapter. The index after the last entry answers DDI_RESULT_NO_MODE, so
    // with an empty list mode 0 already does.
    std::vector<Mode> modes;
    HWND__ *          window = nullptr;
    // The back buffer that command 16 hands to its call-back; no rows when empty.
    EGrFormat            backBufferFormat = GR_FORMAT_ARGB8888;
    // Handed to the call-back as set, even when backBuffer is empty; only the bits and the pitch
    // change to null and 0 then.
    Coord2u              backBufferDims = { 0, 0 };
    uint32_t             backBufferPitch = 0;
    std::vector<uint8_t> backBuffer;

    // Runs for every record while the driver executes it, before it answers: the
    // place to call back into the core as the real driver does.
    std::function<void (const Record &)> onRecord;

    // Grows by one entry per driver call until Clear(). A buffer is added before its records are
    // executed, so onRecord already finds the current one at the end.
    std::vector<Buffer> buffers;

    // The table is all zero until a create command has been executed, so calling through it
    // earlier would jump through a null pointer. Destroying the device does not reset it; a later
    // create command overwrites it.
    const DdiCallbacks & Callbacks () const {
        EXPECT_TRUE(m_created) << "no device was created on the recording driver";
        return m_callbacks;
    }

    // The reports the Direct3D 9 driver makes through the call-backs.
    void ReportMetric (uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value) {
        Callbacks().DdiDeviceSetMetric(deviceId, mode, metric, value, 0);
    }
    void ReportMode (uint32_t deviceId, uint32_t mode) { Callbacks().DdiDeviceSetMode(deviceId, mode, 0); }
    void NotifyReset (uint32_t deviceId) { Callbacks().DdiDeviceNotifyReset(deviceId); }
    void AddCounter (uint32_t counter, uint32_t delta) { Callbacks().DdiPerfAddCounter(counter, delta); }
    void SetHeld (uint32_t deviceId, uint32_t type, uint32_t id) { Callbacks().DdiIdSetHeld(deviceId, type, id); }

    // Every record of every buffer, in the order the driver saw them.
    std::vector<Record> Records () const {
        // Split anew from the buffers on each call and returned as copies, so a result taken
        // before Clear() stays valid after it.
        std::vector<Record> records;
        for (const Buffer & buffer : buffers)
            Split(buffer, &records);
        return records;
    }
    std::vector<uint32_t> Commands () const {
        std::vector<uint32_t> commands;
        for (const Record & record : Records())
            commands.push_back(record.command);
        return commands;
    }
    // Forgets the buffers only: the call-back table, the set results and the thread seen first all
    // stay.
    void Clear () { buffers.clear(); }

    static std::vector<Record> Split (const Buffer & buffer) {
        std::vector<Record> records;
        Split(buffer, &records);
        return records;
    }

private:
    // Stops quietly at a malformed record, since Walk has already failed the test for it. The
    // lower limit on the size word also keeps the loop moving: a size of 0 would leave offset
    // where it is for ever.
    static void Split (const Buffer & buffer, std::vector<Record> * records) {
        size_t offset = 0;
        while (offset + sizeof(DdiCommand) <= buffer.bytes.size()) {
            DdiCommand header;
            DdiRecordRead(&header, buffer.bytes.data() + offset);
            if (header.bytes < sizeof(DdiCommand) || header.bytes > buffer.bytes.size() - offset)
                break;
            records->push_back({ buffer.deviceId, header.command, std::vector<uint8_t>(
                buffer.bytes.begin() + offset, buffer.bytes.begin() + offset + header.bytes) });
            offset += header.bytes;
        }
    }

    // The size every record of a command must have; 0 for records of variable size.
    static uint32_t FixedSize (uint32_t command) {
        // No struct has size 0, so 0 is free to mark the variable records. The default covers
        // commands that are a bare header, and unknown numbers too. For a draw batch this is the
        // batch header alone; its items are records of their own.
        switch (command) {
            case DDI_CMD_CLEAR:             return sizeof(DdiCmdClear);
            case DDI_CMD_COPY_BACK_BUFFER:  return sizeof(DdiCmdCopyBackBuffer);
            case DDI_CMD_CURSOR:            return sizeof(DdiCmdCursor);
            case DDI_CMD_DISABLE_CAPS:      return sizeof(DdiCmdDisableCaps);
            case DDI_CMD_GET_DESCRIPTION:   return sizeof(DdiCmdGetDescription);
            case DDI_CMD_GET_WINDOW:        return sizeof(DdiCmdGetWindow);
            case DDI_CMD_FOG:               return sizeof(DdiCmdFog);
            case DDI_CMD_HAZE:              return sizeof(DdiCmdHaze);
            case DDI_CMD_IME:               return sizeof(DdiCmdIme);
            case DDI_CMD_CREATE_DEVICE:     return sizeof(DdiCmdCreateDevice);
            case DDI_CMD_PERF_DISPLAY:      return sizeof(DdiCmdPerfDisplay);
            case DDI_CMD_PRESENT:           return sizeof(DdiCmdPresent);
            case DDI_CMD_CAPTURE:           return sizeof(DdiCmdCapture);
            case DDI_CMD_APPLY:             return sizeof(DdiCmdApply);
            case DDI_CMD_RENDER_TARGET:     return sizeof(DdiCmdRenderTarget);
            case DDI_CMD_VIEWPORT:          return sizeof(DdiCmdViewport);
            case DDI_CMD_DRAW_BATCH:        return sizeof(DdiCmdDrawBatch);
            case DDI_CMD_TEXTURE_SET:       return sizeof(DdiCmdTextureSet);
            case DDI_CMD_DRAW_DYNASET:      return sizeof(DdiCmdDraw);
            case DDI_CMD_DRAW_GEOSET:       return sizeof(DdiCmdDraw);
            case DDI_CMD_SHADER:            return sizeof(DdiCmdShader);
            case DDI_CMD_ADAPTER_INFO:      return sizeof(DdiCmdAdapterInfo);
            case DDI_CMD_ENUM_MODE:         return sizeof(DdiCmdEnumMode);
            case DDI_CMD_DESTROY:           return sizeof(DdiCmdDestroy);
            case DDI_CMD_LIGHT:             return sizeof(DdiCmdLight);
            case DDI_CMD_PERF_GRAPH_SAMPLE: return sizeof(DdiCmdPerfGraphSample);
            case DDI_CMD_PREPARE_SHADER:    return sizeof(DdiCmdPrepareShader);
            case DDI_CMD_TEXTURE_CHANGED:   return sizeof(DdiCmdTextureChanged);
            case DDI_CMD_CLIP_PLANES:
            case DDI_CMD_USED_TEXTURES:     return 0;
            default:                        return sizeof(DdiCommand);
        }
    }

    // The size a variable record must have, from its count word.
    static uint32_t VariableSize (uint32_t command, const uint8_t * record) {
        // Reached only for commands whose FixedSize is 0, so whatever is not clip planes is used
        // textures. A count of 3 adds 48 bytes for clip planes and 12 for textures.
        if (command == DDI_CMD_CLIP_PLANES) {
            DdiCmdClipPlanes header;
            DdiRecordRead(&header, record);
            return sizeof(header) + header.count * 16;
        }
        DdiCmdUsedTextures header;
        DdiRecordRead(&header, record);
        return sizeof(header) + header.count * 4;
    }

    // The interface table takes a plain function, so the object has to be found through s_current.
    static uint32_t Entry (uint32_t deviceId, uint32_t bytes, const void * records) {
        return s_current->Walk(deviceId, bytes, (const uint8_t *)records);
    }

    // Checks and executes the records of one buffer in order. Each record's result replaces the
    // one before, so the core gets the answer of the last record executed. Contract breaches fail
    // the test but the walk goes on, unless the size word is unusable and the next record can't be
    // found.
    uint32_t Walk (uint32_t deviceId, uint32_t bytes, const uint8_t * data) {
        const DWORD threadId = GetCurrentThreadId();
        // Windows gives no thread the id 0, so 0 means no call yet; the first call decides which
        // thread all later ones must come from.
        if (!m_threadId)
            m_threadId = threadId;
        EXPECT_EQ(m_threadId, threadId) << "the driver is called from one thread";
        // The walk below reads the core's memory and not this copy, so onRecord may clear or
        // extend buffers while a buffer is being executed.
        buffers.push_back({ deviceId, std::vector<uint8_t>(data, data + bytes) });

        uint32_t result = DDI_RESULT_OK;
        uint32_t offset = 0;
        uint32_t batchEnd = 0;              // end of the current draw batch, 0 outside one
        while (offset < bytes) {
            if (bytes - offset < sizeof(DdiCommand)) {
                ADD_FAILURE() << "a record header straddles the end of the buffer at " << offset;
                break;
            }
            DdiCommand header;
            DdiRecordRead(&header, data + offset);
            const uint32_t command = header.command;
            // Compared with the bytes left rather than by adding to offset, which could wrap: a
            // size word of 0xFFFFFFF0 at offset 32 would add up to 16 and look as if it fitted.
            if (header.bytes < sizeof(DdiCommand) || header.bytes > bytes - offset) {
                ADD_FAILURE() << "command " << command << " has size word " << header.bytes << " at " << offset
                    << " of " << bytes;
                break;
            }
            const uint32_t expected = FixedSize(command) ? FixedSize(command) : VariableSize(command, data + offset);
            EXPECT_EQ(expected, header.bytes) << "size word of command " << command;
            // A range test on the command numbers: a command numbered between these two counts as
            // a batch item.
            const bool batchItem = command >= DDI_CMD_TEXTURE_SET && command <= DDI_CMD_SHADER;
            // The batch is closed before the record is judged, so the first record after it counts
            // as outside. A batch at offset 32 with totalBytes 80 ends at 112: a next record at
            // 112 is right, one at 120 means that the last item ran over the end.
            if (batchEnd && offset >= batchEnd) {
                EXPECT_EQ(batchEnd, offset) << "a record straddles the end of a draw batch";
                batchEnd = 0;
            }
            // Checks both directions: items need an open batch, and any other command, a second
            // draw batch included, must not appear within one.
            EXPECT_EQ(batchItem, batchEnd != 0) << "command " << command
                << (batchItem ? " outside a draw batch" : " inside a draw batch");
            if (command == DDI_CMD_CREATE_DEVICE || command == DDI_CMD_DESTROY_DEVICE) {
                EXPECT_EQ(bytes, offset + header.bytes) << "command " << command << " is the last of its buffer";
            }
            if (command == DDI_CMD_DRAW_BATCH) {
                DdiCmdDrawBatch batch;
                DdiRecordRead(&batch, data + offset);
                EXPECT_GE(batch.totalBytes, (uint32_t)sizeof(batch));
                EXPECT_LE(batch.totalBytes, bytes - offset) << "a draw batch straddles the end of the buffer";
                // totalBytes counts from the start of the batch header, so the header's own size
                // is part of it.
                batchEnd = offset + batch.totalBytes;
            }

            Record record = { deviceId, command, std::vector<uint8_t>(data + offset, data + offset + header.bytes) };
            result = Execute(record);
            // Entry therefore does not return either lost result, even one given through
            // SetResult; a test that wants the core to learn of a loss has to report it another
            // way.
            if (result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_TARGET_LOST)
                result = DDI_RESULT_OK;
            offset += header.bytes;
        }
        // A batch that ends exactly with the buffer has no following record to close it in the
        // loop, so its end is checked here.
        EXPECT_TRUE(!batchEnd || batchEnd == offset) << "a draw batch straddles the end of the buffer";
        return result;
    }

    // Three steps whose order matters: the built-in answer, then onRecord, then the result set by
    // the test. During a create command onRecord can therefore already use Callbacks(), and a
    // SetResult made inside onRecord still applies to the same record.
    uint32_t Execute (const Record & record) {
        uint32_t result = DDI_RESULT_OK;
        switch (record.command) {
            case DDI_CMD_CREATE_DEVICE: {
                const DdiCmdCreateDevice create = record.As<DdiCmdCreateDevice>();
                memcpy(&m_callbacks, create.callbacks, sizeof(m_callbacks));
                m_created = true;
                break;
            }
            case DDI_CMD_GET_WINDOW:
                *record.As<DdiCmdGetWindow>().window = window;
                break;
            case DDI_CMD_ADAPTER_INFO: {
                const DdiCmdAdapterInfo query = record.As<DdiCmdAdapterInfo>();
                // On this path the caller's outputs are left untouched.
                if (query.adapter >= adapterCount) {
                    result = DDI_RESULT_NO_DEVICE;
                    break;
                }
                // nameChars includes the terminator, and the check for 0 keeps nameChars - 1 from
                // wrapping. With room for 8, the 17 characters of the default name are cut to 7
                // and the terminator goes to index 7. Each output is optional: null pointers are
                // skipped.
                if (query.name && query.nameChars) {
                    const size_t chars = adapterName.size() < query.nameChars - 1 ? adapterName.size() : query.nameChars - 1;
                    memcpy(query.name, adapterName.c_str(), chars * sizeof(wchar_t));
                    query.name[chars] = 0;
                }
                if (query.flags)
                    *query.flags = adapterFlags;
                if (query.videoMemory)
                    *query.videoMemory = videoMemory;
                break;
            }
            case DDI_CMD_ENUM_MODE: {
                const DdiCmdEnumMode query = record.As<DdiCmdEnumMode>();
                if (query.adapter >= adapterCount)
                    result = DDI_RESULT_NO_DEVICE;
                else if (query.mode >= modes.size())
                    result = DDI_RESULT_NO_MODE;
                else {
                    // All four addresses must be valid here, unlike the optional ones of the
                    // adapter query; they are written only when the mode exists.
                    const Mode & mode = modes[query.mode];
                    *query.width       = mode.width;
                    *query.height      = mode.height;
                    *query.colorBits   = mode.colorBits;
                    *query.refreshRate = mode.refreshRate;
                }
                break;
            }
            case DDI_CMD_CAPTURE: {
                const DdiCmdCapture capture = record.As<DdiCmdCapture>();
                // Lives on the stack, as the call-back runs before this command returns; it must
                // not keep the pointer.
                const uint32_t words[2] = { capture.width, capture.height };
                capture.callback(capture.bits, capture.format, words, backBuffer.empty() ? nullptr : backBuffer.data(),
                    backBufferFormat, &backBufferDims, backBuffer.empty() ? 0 : backBufferPitch);
                break;
            }
            case DDI_CMD_RESERVED_19:
            case DDI_CMD_RESERVED_31:
                result = DDI_RESULT_UNKNOWN_COMMAND;
                break;
            default:
                if (record.command >= DDI_COMMANDS)
                    result = DDI_RESULT_UNKNOWN_COMMAND;
                break;
        }
        if (onRecord)
            onRecord(record);
        // The range check comes first because both arrays end at DDI_COMMANDS; a number beyond
        // them keeps DDI_RESULT_UNKNOWN_COMMAND.
        if (record.command < DDI_COMMANDS && m_resultSet[record.command])
            result = m_results[record.command];
        return result;
    }

    // Inline, so that all source files of a test program that include this header share one
    // pointer.
    static inline CRecorder * s_current;

    DdiEntryProc m_previous = nullptr;
    DWORD        m_threadId = 0;
    bool         m_created = false;
    DdiCallbacks m_callbacks = {};
    uint32_t     m_results[DDI_COMMANDS] = {};
    bool         m_resultSet[DDI_COMMANDS] = {};
};

// The bytes of a record of 32-bit words, for comparing whole records.
inline std::vector<uint8_t> Words (std::initializer_list<uint32_t> words) {
    // Words are stored in the machine's byte order, as in the records: on little-endian Windows {
    // 1, 2 } gives 01 00 00 00 02 00 00 00.
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t offset = 0;
    for (uint32_t word : words) {
        memcpy(bytes.data() + offset, &word, 4);
        offset += 4;
    }
    return bytes;
}

// The bits of the float, not its value converted: 1.0f gives 0x3F800000. Comparing such words is
// stricter than comparing floats, as 0.0f and -0.0f differ.
inline uint32_t FloatWord (float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

} // namespace ddirec
