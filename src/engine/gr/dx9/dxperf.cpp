// The performance overlay: one of the core's graphs at a time over the frame, drawn
// just before presentation; a framed plot with grid lines and value labels, a legend of
// the series and the graph's toggles. Text is drawn by GDI into textures of white texels
// whose alpha is the text's coverage.
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include "engine/gr/dx9/dxlocal.h"

namespace {

const uint32_t OVERLAY_GRAPH_GROWTH = 64;
const uint32_t LEGEND_WIDTH         = 192;    // the plot leaves this much on the right
const float    PLOT_LEFT            = 4.0f;
const float    LEGEND_LEFT          = 124.0f;  // from the right edge
const float    LEGEND_RIGHT         = 4.0f;
const float    TOGGLE_ROW           = 20.0f;
const uint32_t GRID_LINES           = 9;
const unsigned LABELS               = 10;
const unsigned LABEL_CHARS          = 16;
const uint32_t COLOR_WHITE          = 0xFFFFFFFF;
const uint32_t COLOR_GRID           = 0xFF7F7F7F;
const uint32_t COLOR_TOGGLE_OFF     = 0xFFC0C0C0;
const wchar_t  FONT_NAME[]          = L"Verdana";

// XYZRHW positions are already in back-buffer pixels, so Direct3D draws them without any
// transform. LineVertex and TextVertex must keep the member order these formats prescribe:
// position, colour, texture coordinates.
const DWORD FVF_LINE = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
const DWORD FVF_TEXT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LineVertex {
    float    x, y, z, rhw;
    uint32_t color;
};
struct TextVertex {
    float    x, y, z, rhw;
    uint32_t color;
    float    u, v;
};
static_assert(sizeof(LineVertex) == 20 && sizeof(TextVertex) == 28, "overlay vertex layouts");

// A texture of text lines and the quads that show them.
struct TextBlock {
    IDirect3DTexture9 * texture;
    // A power of two from DxPerfTextHeight. QuadAdd divides by it, so a block needs a
    // TextBlockMake before its first quad; it is set ahead of the texture and so holds even when
    // CreateTexture fails.
    uint32_t            height;
    TArray<TextVertex>  quads;
};

} // namespace

// GraphMake fills a graph from the core at its first sample, leaving width, height and ringLength
// zero. GraphLayout sets the geometry when the graph is first drawn; after that
// DxCmdPerfGraphSample writes one point per series at the cursor and DxPerfOverlayDraw draws
// whatever the rings hold.
struct DxPerfGraph {
    uint32_t           graphId;
    uint32_t           width, height;          // of the back buffer the layout was made for
    float              left, bottom, right, top;
    TextBlock          titles;                 // the title, "Legend", "Toggles"
    TextBlock          labels;                 // made at the first layout
    TextBlock          names;
    TextBlock          toggles;
    float              minValue, maxValue;
    uint32_t           seriesCount;
    TArray<uint32_t>   colors;
    uint32_t           toggleCount;
    uint32_t           toggleBits;
    TArray<LineVertex> grid;
    TArray<LineVertex> rings;                  // seriesCount rings of ringLength points
    // Points per series, one for every two pixels of plot width. It is 0 before the first layout
    // and on a back buffer no wider than LEGEND_WIDTH, and samples are then dropped.
    uint32_t           ringLength;
    uint32_t           cursor;
    bool               relayout;
};

// Made by the first DxCmdPerfDisplay that switches the overlay on and deleted by
// DxPerfOverlayFree. The array is indexed by graph id and owns its graphs; a null slot is an id
// without one.
struct DxPerfOverlay {
    uint32_t              shown;               // graph id, 0: none
    IDirect3DDevice9 *    device;
    DxContext *           context;
    TArray<DxPerfGraph *> graphs{ OVERLAY_GRAPH_GROWTH };
    bool                  visible;
};

namespace {

void TextBlockFree (TextBlock * block) {
    if (block->texture)
        block->texture->Release();
    block->texture = nullptr;
    block->quads.Clear();
}

// Renders the lines into a new texture: white, alpha the red channel of the text.
void TextBlockMake (IDirect3DDevice9 * device, TextBlock * block, const wchar_t * const lines[], uint32_t count) {
    // Frees the block first, so making it again does not leak the old texture. The quads go too,
    // since their v coordinates were worked out from the old height.
    TextBlockFree(block);
    block->height = DxPerfTextHeight(count);
    if (FAILED(device->CreateTexture(DX_PERF_TEXT_WIDTH, block->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
            &block->texture, nullptr))) {
        block->texture = nullptr;
        return;
    }
    HDC screen = GetDC(nullptr);
    HDC dc     = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize        = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth       = (LONG)DX_PERF_TEXT_WIDTH;
    info.bmiHeader.biHeight      = -(LONG)block->height;      // top-down
    info.bmiHeader.biPlanes      = 1;
    info.bmiHeader.biBitCount    = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void * bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // ANTIALIASED_QUALITY asks for grey smoothing, where red, green and blue agree, so one channel
    // can stand for the coverage; ClearType would give each channel its own.
    HFONT   font   = CreateFontW((int)DX_PERF_LINE_HEIGHT, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, FONT_NAME);
    D3DLOCKED_RECT lock;
    if (bitmap && bits && SUCCEEDED(block->texture->LockRect(0, &lock, nullptr, 0))) {
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldFont   = font ? SelectObject(dc, font) : nullptr;
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        const RECT whole = { 0, 0, (LONG)DX_PERF_TEXT_WIDTH, (LONG)block->height };
        FillRect(dc, &whole, (HBRUSH)GetStockObject(BLACK_BRUSH));
        for (uint32_t line = 0; line < count; ++line)
            TextOutW(dc, 0, (int)(line * DX_PERF_LINE_HEIGHT), lines[line], (int)wcslen(lines[line]));
        // GDI may batch its calls, so the drawing has to be flushed before the loop reads the
        // bitmap's memory directly.
        GdiFlush();
        for (uint32_t y = 0; y < block->height; ++y) {
            const uint32_t * in  = (const uint32_t *)bits + y * DX_PERF_TEXT_WIDTH;
            uint32_t *       out = (uint32_t *)((uint8_t *)lock.pBits + y * lock.Pitch);
            // A 32-bit DIB pixel is 0x00RRGGBB, so the shift by 16 brings down red: a half-covered
            // 0x00808080 becomes 0x80FFFFFF, white at alpha 0x80.
            for (uint32_t x = 0; x < DX_PERF_TEXT_WIDTH; ++x)
                out[x] = ((in[x] >> 16) & 0xFF) << 24 | 0x00FFFFFF;
        }
        block->texture->UnlockRect(0);
        if (oldFont)
            SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
    }
    if (font)
        DeleteObject(font);
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// Line `line` of a block as a quad with its top-left corner at (x, y).
void QuadAdd (TextBlock * block, uint32_t line, float x, float y, uint32_t color) {
    const float w  = (float)DX_PERF_TEXT_WIDTH, h = (float)DX_PERF_LINE_HEIGHT;
    const float v0 = (float)(line * DX_PERF_LINE_HEIGHT) / (float)block->height;
    const float v1 = (float)((line + 1) * DX_PERF_LINE_HEIGHT) / (float)block->height;
    // Pixel centres on texel centres.
    x -= 0.5f;
    y -= 0.5f;
    const TextVertex corners[4] = {
        { x, y, 0, 1, color, 0, v0 }, { x + w, y, 0, 1, color, 1, v0 },
        { x + w, y + h, 0, 1, color, 1, v1 }, { x, y + h, 0, 1, color, 0, v1 },
    };
    // Top-left, top-right, bottom-right, then top-left, bottom-right, bottom-left: both triangles
    // run clockwise on screen, so D3DCULL_CCW keeps them.
    static const unsigned s_order[6] = { 0, 1, 2, 0, 2, 3 };
    TextVertex * out = block->quads.AddCount(6);
    for (unsigned i = 0; i < 6; ++i)
        out[i] = corners[s_order[i]];
}

void LineAdd (TArray<LineVertex> * lines, float x0, float y0, float x1, float y1, uint32_t color) {
    LineVertex * out = lines->AddCount(2);
    out[0] = LineVertex{ x0, y0, 0, 1, color };
    out[1] = LineVertex{ x1, y1, 0, 1, color };
}

void FrameAdd (TArray<LineVertex> * lines, float left, float top, float right, float bottom, uint32_t color) {
    LineAdd(lines, left, top, right, top, color);
    LineAdd(lines, right, top, right, bottom, color);
    LineAdd(lines, right, bottom, left, bottom, color);
    LineAdd(lines, left, bottom, left, top, color);
}

void GraphFree (DxPerfGraph * graph) {
    TextBlockFree(&graph->titles);
    TextBlockFree(&graph->labels);
    TextBlockFree(&graph->names);
    TextBlockFree(&graph->toggles);
    delete graph;
}

DxPerfGraph * GraphMake (DxPerfOverlay * overlay, uint32_t graphId) {
    DdiPerfGraphInfo info = {};
    DxCallbacks().DdiPerfGraphGetInfo(graphId, &info);
    if (!info.seriesCount)
        return nullptr;
    DxPerfGraph * graph = new DxPerfGraph();
    graph->graphId     = graphId;
    graph->minValue    = info.minValue;
    graph->maxValue    = info.maxValue;
    graph->seriesCount = info.seriesCount;
    graph->toggleCount = info.toggleCount;
    graph->toggleBits  = info.toggleBits;
    graph->relayout    = true;
    graph->colors.SetCount(info.seriesCount);
    for (uint32_t s = 0; s < info.seriesCount; ++s)
        graph->colors[s] = info.seriesColors[s];
    graph->rings.SetGrowth(256);
    graph->grid.SetGrowth(64);

    IDirect3DDevice9 * device = overlay->context->device;
    TextBlockMake(device, &graph->names, info.seriesNames, info.seriesCount);
    if (info.toggleCount)
        TextBlockMake(device, &graph->toggles, info.toggleNames, info.toggleCount);
    // Three lines in a fixed order, which GraphLayout picks by number: 0 for the graph's title, 1
    // and 2 for the headings. A null title becomes an empty string because TextBlockMake runs
    // wcslen on each line.
    const wchar_t * titles[3] = { info.title ? info.title : L"", L"Legend", L"Toggles" };
    TextBlockMake(device, &graph->titles, titles, 3);
    DxCallbacks().DdiIdSetHeld(overlay->context->ddiIndex, DDI_TYPE_PERF_GRAPH, graphId);
    return graph;
}

void GraphLayout (DxPerfGraph * graph, IDirect3DDevice9 * device, uint32_t width, uint32_t height) {
    const bool resized = width != graph->width || height != graph->height;
    graph->width    = width;
    graph->height   = height;
    graph->relayout = false;

    // Worked for 1024 by 768: plotHeight is 46080 / 100 = 460, top is 308 / 2 = 154, bottom is 614
    // and right is 1024 - 192 + 4 = 836.
    const uint32_t plotHeight = height * 60 / 100;
    const float    top    = (float)((height - plotHeight) / 2);
    const float    bottom = top + (float)plotHeight;
    const float    right  = (float)width - (float)LEGEND_WIDTH + PLOT_LEFT;
    graph->left   = PLOT_LEFT;
    graph->top    = top;
    graph->bottom = bottom;
    graph->right  = right;

    // The rings store y in pixels of one plot size, so a new size has to empty them. A relayout at
    // the same size, as after DxPerfOverlayStep, keeps the curves.
    if (resized) {
        // At width 1024 this gives 832 / 2 = 416 points, the last at x = 4 + 2 * 415 = 834, just
        // inside the right edge of 836. The test keeps the unsigned subtraction from wrapping on a
        // narrow back buffer.
        graph->ringLength = width > LEGEND_WIDTH ? (width - LEGEND_WIDTH) / 2 : 0;
        graph->cursor     = 0;
        graph->rings.SetCount(graph->seriesCount * graph->ringLength);
        for (uint32_t s = 0; s < graph->seriesCount; ++s) {
            // Every point starts on the bottom line, so the part not yet sampled draws flat. x and
            // colour are final here; a sample changes only y.
            for (uint32_t p = 0; p < graph->ringLength; ++p) {
                graph->rings[s * graph->ringLength + p] =
                    LineVertex{ PLOT_LEFT + 2.0f * (float)p, bottom, 0, 1, graph->colors[s] };
            }
        }
    }

    TArray<LineVertex> & grid = graph->grid;
    grid.SetCount(0);
    FrameAdd(&grid, PLOT_LEFT, top, right, bottom, COLOR_WHITE);
    for (uint32_t i = 1; i <= GRID_LINES; ++i) {
        const float y = top + (bottom - top) * (float)i / 10.0f;
        LineAdd(&grid, PLOT_LEFT + 1.0f, y, right, y, COLOR_GRID);
    }

    // The texts depend only on minValue and maxValue, which stay as GraphMake set them, so one
    // texture serves each later layout. If it could not be created, the next layout tries again.
    if (!graph->labels.texture) {
        wchar_t texts[LABELS][LABEL_CHARS + 1];
        const wchar_t * lines[LABELS];
        for (unsigned k = 0; k < LABELS; ++k) {
            DxPerfLabelFormat(texts[k], ARRSIZE(texts[k]), graph->minValue, graph->maxValue, LABELS - k);
            lines[k] = texts[k];
        }
        TextBlockMake(device, &graph->labels, lines, LABELS);
    }
    graph->labels.quads.SetCount(0);
    for (unsigned k = 0; k < LABELS; ++k) {
        const float y = top + (bottom - top) * (float)k / 10.0f;
        QuadAdd(&graph->labels, k, right + 1.0f, y - 8.0f, COLOR_WHITE);
    }

    const float legendLeft   = (float)width - LEGEND_LEFT;
    const float legendRight  = (float)width - LEGEND_RIGHT;
    const float legendBottom = top + (float)(DX_PERF_LINE_HEIGHT * graph->seriesCount);
    FrameAdd(&grid, legendLeft, top, legendRight, legendBottom, COLOR_WHITE);
    graph->names.quads.SetCount(0);
    for (uint32_t s = 0; s < graph->seriesCount; ++s)
        QuadAdd(&graph->names, s, legendLeft + 2.0f, top + (float)(DX_PERF_LINE_HEIGHT * s), graph->colors[s]);

    graph->titles.quads.SetCount(0);
    graph->toggles.quads.SetCount(0);
    const float titleUp = (float)DX_PERF_LINE_HEIGHT;
    QuadAdd(&graph->titles, 0, PLOT_LEFT, top - titleUp, COLOR_WHITE);
    QuadAdd(&graph->titles, 1, legendLeft, top - titleUp, COLOR_WHITE);
    if (graph->toggleCount) {
        const float boxTop    = legendBottom + TOGGLE_ROW;
        const float boxBottom = boxTop + TOGGLE_ROW * (float)graph->toggleCount;
        FrameAdd(&grid, legendLeft, boxTop, legendRight, boxBottom, COLOR_WHITE);
        for (uint32_t i = 0; i < graph->toggleCount; ++i) {
            const float rowTop = boxTop + 2.0f + TOGGLE_ROW * (float)i;
            const float boxX   = legendLeft + 2.0f;
            FrameAdd(&grid, boxX, rowTop, boxX + 16.0f, rowTop + 16.0f, COLOR_WHITE);
            // toggleBits has 32 bits, and shifting by 32 or more is undefined in C++, so toggles
            // past the 32nd show as off.
            const bool set = i < 32 && (graph->toggleBits & (1u << i));
            if (set) {
                LineAdd(&grid, boxX + 3.0f, rowTop + 8.0f, boxX + 7.0f, rowTop + 13.0f, COLOR_WHITE);
                LineAdd(&grid, boxX + 7.0f, rowTop + 13.0f, boxX + 14.0f, rowTop + 3.0f, COLOR_WHITE);
            }
            QuadAdd(&graph->toggles, i, legendLeft + 20.0f, rowTop, set ? COLOR_WHITE : COLOR_TOGGLE_OFF);
        }
        QuadAdd(&graph->titles, 2, legendLeft, boxTop - titleUp, COLOR_WHITE);
    }
}

void TextBlockDraw (IDirect3DDevice9 * device, const TextBlock & block) {
    if (!block.texture || !block.quads.Count())
        return;
    device->SetTexture(0, block.texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, block.quads.Count() / 3, block.quads.Ptr(), sizeof(TextVertex));
}

DxPerfGraph * GraphShown (const DxPerfOverlay * overlay) {
    return overlay->shown < overlay->graphs.Count() ? overlay->graphs[overlay->shown] : nullptr;
}

} // namespace

//===========================================================================
// Pure helpers
//===========================================================================
uint32_t DxPerfTextHeight (uint32_t lines) {
    // Rounded up to a power of two: 160 rows of text give 256, while 64 stay 64. No lines count as
    // one, so the height is not 0.
    uint32_t height = DX_PERF_LINE_HEIGHT * (lines ? lines : 1);
    uint32_t power  = 1;
    while (power < height)
        power <<= 1;
    return power;
}

void DxPerfLabelFormat (wchar_t text[], unsigned chars, float minValue, float maxValue, unsigned step) {
    const float range = maxValue - minValue;
    const float value = minValue + ((float)step / 10.0f) * range;
    // A range that is a multiple of 10 gives whole tenths and needs no decimals: 0 to 100 at step
    // 3 reads 30. A range of 0 to 25 leaves a remainder of 5, and step 3 reads 7.50.
    const wchar_t * format = std::fmod(range, 10.0f) < 0.01f ? L"%0.0f" : L"%0.2f";
    unsigned limit = chars < LABEL_CHARS + 1 ? chars : LABEL_CHARS + 1;
    if (swprintf(text, limit, format, (double)value) < 0)
        text[limit - 1] = 0;
}

float DxPerfSampleY (float value, float minValue, float maxValue, float top, float bottom) {
    const float range = maxValue - minValue;
    float a = (value - minValue) / range;
    // An empty range or a NaN sample lies on the bottom line.
    if (!(range > 0.0f) || std::isnan(a))
        a = 0.0f;
    // With top 154, bottom 614 and a range of 0 to 100, value 25 gives a = 0.25 and y = 154 + 0.75
    // * 460 = 499. Values outside the range are clamped, so 150 lies on the top line at 154.
    a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    return top + (1.0f - a) * (bottom - top);
}

uint32_t IDxPerfOverlayShown (const DxPerfOverlay * overlay) {
    return overlay ? overlay->shown : 0;
}

//===========================================================================
// Commands
//===========================================================================
uint32_t DxCmdPerfDisplay (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdPerfDisplay cmd = DxRecordRead<DdiCmdPerfDisplay>(record, bytes);
    if (!cmd.on) {
        if (context->overlay)
            context->overlay->visible = false;
        return DDI_RESULT_OK;
    }
    if (!context->overlay) {
        DxPerfOverlay * overlay = new DxPerfOverlay();
        overlay->device  = context->device;
        overlay->context = context;
        // Slot 0 starts out empty because shown uses 0 for no graph.
        overlay->graphs.SetCount(1);
        overlay->graphs[0] = nullptr;
        context->overlay = overlay;
    }
    context->overlay->visible = true;
    return DDI_RESULT_OK;
}

uint32_t DxCmdPerfGraphSample (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdPerfGraphSample cmd = DxRecordRead<DdiCmdPerfGraphSample>(record, bytes);
    DxPerfOverlay * overlay = context->overlay;
    if (!overlay)
        return DDI_RESULT_OK;
    TArray<DxPerfGraph *> & graphs = overlay->graphs;
    // Grows the array up to the sampled id, with null in the slots between: id 5 on an array of
    // two adds slots 2 to 5.
    for (unsigned index = graphs.Count(); index <= cmd.graphId; ++index)
        *graphs.New() = nullptr;
    DxPerfGraph * graph = graphs[cmd.graphId];
    if (!graph) {
        graph = GraphMake(overlay, cmd.graphId);
        if (!graph)
            return DDI_RESULT_OK;
        graphs[cmd.graphId] = graph;
    }
    // A graph that has not been drawn yet has no ring, so its samples are lost until
    // DxPerfOverlayDraw has laid it out once. After that it goes on collecting, even while another
    // graph is shown or the overlay is hidden.
    if (!graph->ringLength)
        return DDI_RESULT_OK;
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        graph->rings[s * graph->ringLength + graph->cursor].y =
            DxPerfSampleY(cmd.samples[s], graph->minValue, graph->maxValue, graph->top, graph->bottom);
    }
    // Wraps from the last point to the first, 415 to 0 in a ring of 416, so a curve is overwritten
    // from left to right rather than scrolled.
    graph->cursor = graph->cursor + 1 == graph->ringLength ? 0 : graph->cursor + 1;
    return DDI_RESULT_OK;
}

uint32_t DxPerfGraphDestroy (DxContext * context, uint32_t id) {
    DxPerfOverlay * overlay = context->overlay;
    if (!overlay || id >= overlay->graphs.Count() || !overlay->graphs[id])
        return DDI_RESULT_OK;
    GraphFree(overlay->graphs[id]);
    // Cleared before the step, which tests the slots for null and could otherwise land on the
    // freed graph again.
    overlay->graphs[id] = nullptr;
    if (overlay->shown == id)
        DxPerfOverlayStep(overlay, false);
    return DDI_RESULT_OK;
}

//===========================================================================
// Drawing, keys and release
//===========================================================================
void DxPerfOverlayDraw (DxPerfOverlay * overlay, IDirect3DDevice9 * device) {
    if (!overlay->visible)
        return;
    overlay->device = device;
    if (!GraphShown(overlay))
        DxPerfOverlayStep(overlay, false);
    DxPerfGraph * graph = GraphShown(overlay);
    if (!graph)
        return;

    IDirect3DSurface9 * back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return;
    D3DSURFACE_DESC desc;
    const HRESULT described = back->GetDesc(&desc);
    // GetBackBuffer added a reference; a back buffer still referenced makes a later device Reset
    // fail, so it is given up before the result is tested.
    back->Release();
    if (FAILED(described))
        return;
    if (graph->relayout || desc.Width != graph->width || desc.Height != graph->height)
        GraphLayout(graph, device, desc.Width, desc.Height);

    if (FAILED(device->BeginScene()))
        return;
    device->SetTexture(0, nullptr);
    device->SetFVF(FVF_LINE);
    if (graph->grid.Count())
        device->DrawPrimitiveUP(D3DPT_LINELIST, graph->grid.Count() / 2, graph->grid.Ptr(), sizeof(LineVertex));
    // Each ring is one strip from its first point to its last, without regard to the cursor: the
    // newest samples end just left of the cursor and the oldest begin at it. One point alone makes
    // no line, hence the test.
    for (uint32_t s = 0; s < graph->seriesCount && graph->ringLength > 1; ++s) {
        device->DrawPrimitiveUP(D3DPT_LINESTRIP, graph->ringLength - 1, graph->rings.Ptr() + s * graph->ringLength,
            sizeof(LineVertex));
    }
    device->SetFVF(FVF_TEXT);
    TextBlockDraw(device, graph->labels);
    TextBlockDraw(device, graph->titles);
    TextBlockDraw(device, graph->names);
    TextBlockDraw(device, graph->toggles);
    device->SetTexture(0, nullptr);
    device->EndScene();
}

void DxPerfOverlayStep (DxPerfOverlay * overlay, bool backwards) {
    const uint32_t count = overlay->graphs.Count();
    if (!count)
        return;
    const uint32_t start = overlay->shown < count ? overlay->shown : 0;
    uint32_t index = start;
    // Walks the slots in a circle until it finds a graph or is back at the start. With four slots
    // and graphs at 1 and 3, a step forward from 3 passes the empty 0 and stops at 1; a step back
    // from 1 passes 0 and stops at 3.
    do {
        index = backwards ? (index ? index - 1 : count - 1) : (index + 1 == count ? 0 : index + 1);
    } while (index != start && !overlay->graphs[index]);
    overlay->shown = overlay->graphs[index] ? index : 0;
    if (DxPerfGraph * graph = GraphShown(overlay))
        graph->relayout = true;
}

void DxPerfOverlayKey (DxPerfOverlay * overlay, uint32_t character) {
    DxPerfGraph * graph = GraphShown(overlay);
    if (!graph)
        return;
    uint32_t toggle;
    // Digits give toggles 0 to 9 and letters go on from there: 'a' is 97, and 106 % 32 = 10; 'v'
    // gives 127 % 32 = 31. 'w' to 'z' come round to 0 to 3.
    if (character >= '0' && character <= '9')
        toggle = character - '0';
    else if (character >= 'a' && character <= 'z')
        toggle = (character + 9) % 32;
    else
        return;
    DxCallbacks().DdiPerfGraphSetToggles(graph->graphId, toggle);
}

void DxPerfOverlayFree (DxContext * context) {
    DxPerfOverlay * overlay = context->overlay;
    if (!overlay)
        return;
    for (unsigned index = 0; index < overlay->graphs.Count(); ++index) {
        if (overlay->graphs[index])
            GraphFree(overlay->graphs[index]);
    }
    delete overlay;
    // A later DxCmdPerfDisplay finds null and makes a new overlay; samples until then are ignored.
    context->overlay = nullptr;
}
