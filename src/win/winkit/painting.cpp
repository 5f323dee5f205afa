#include "painting.h"

#include <algorithm>

#include "text.h"

namespace winkit {

namespace {

// Where the ink of `text`, drawn at `advances` in the font of `dc`, ends: the last glyph's
// ink can reach a pixel or two past its advance (its smoothed edge, a negative bearing).
int InkEnd(HDC dc, const std::wstring& text, const std::vector<INT>& advances, int width, int height) {
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        DeleteDC(memory);
        return 0;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, GetCurrentObject(dc, OBJ_FONT));
    const RECT area = {0, 0, width, height};
    FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(0, 0, 0));
    ExtTextOutW(memory, 0, 0, 0, nullptr, text.data(), static_cast<UINT>(text.size()), advances.data());
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    int end = 0;
    for (int y = 0; y < height; ++y)
        for (int x = width - 1; x >= end; --x)
            if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF) !=
                0xFFFFFF) {
                end = x + 1;
                break;
            }
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return end;
}

void DrawRun(HDC dc, const std::wstring& text, const RECT& area) {
    const TextRun run = MeasureRun(dc, text);
    ExtTextOutW(dc, area.left, area.top, ETO_CLIPPED, &area, text.data(), static_cast<UINT>(text.size()),
                run.advances.empty() ? nullptr : run.advances.data());
}

}  // namespace

int LineHeight(HDC dc) {
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

HFONT MessageFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font = metrics.lfMessageFont;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    return CreateFontIndirectW(&font);
}

int FontHeight(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    const int height = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return height;
}

TextRun MeasureRun(HDC dc, const std::wstring& text, bool withInk) {
    TextRun run;
    if (text.empty()) return run;
    const int count = static_cast<int>(text.size());
    std::vector<INT> ends(text.size());
    SIZE size = {};
    GetTextExtentExPointW(dc, text.data(), count, 0, nullptr, ends.data(), &size);
    run.advances.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) run.advances[i] = ends[i] - (i == 0 ? 0 : ends[i - 1]);
    run.width = ends.back();
    if (withInk) run.width = std::max(run.width, InkEnd(dc, text, run.advances, run.width + 2 * size.cy, size.cy));
    return run;
}

void PaintLabel(const DRAWITEMSTRUCT& item, HFONT font, const std::vector<HWND>& labels) {
    RECT own = {};
    GetWindowRect(item.hwndItem, &own);
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(item.hDC, font);
    for (HWND label : labels) {
        RECT other = {}, overlap = {};
        GetWindowRect(label, &other);
        if (!IntersectRect(&overlap, &own, &other)) continue;
        OffsetRect(&other, item.rcItem.left - own.left, item.rcItem.top - own.top);
        DrawRun(item.hDC, WindowText(label), other);
    }
    SelectObject(item.hDC, old);
}

}  // namespace winkit
