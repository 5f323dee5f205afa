#pragma once

// The text of a form: its font, and one line of text measured and drawn by the same
// advances, so that a label is exactly as wide as what is drawn in it.

#include <windows.h>

#include <string>
#include <vector>

namespace winkit {

// The height of one line of the font selected into `dc`.
int LineHeight(HDC dc);

// The system's message font, in regular style: the font of every text of a form.
HFONT MessageFont();

// The height of one line of `font`.
int FontHeight(HWND window, HFONT font);

// A label's text as it is drawn: the advance of each character as the font measures it
// (GetTextExtentExPoint), so that the text is drawn exactly as wide as it was measured.
// The system's DrawText measures and draws by separate paths, which differ by some
// pixels on long texts under some systems (wine among them), and a label sized by the one
// cut off the end of what the other drew.
struct TextRun {
    std::vector<INT> advances;
    int width = 0;    // the advances, or where the ink ends when it reaches further
};

TextRun MeasureRun(HDC dc, const std::wstring& text, bool withInk = false);

// Paints the label of `item` (WM_DRAWITEM), with the advances that measured it
// (TLabel::FitToText): one line of plain text at its top left, in `font` and the
// window-text colour over the window's background. Labels are transparent: where another
// of the form's `labels` lies over this one, its text is drawn here too.
void PaintLabel(const DRAWITEMSTRUCT& item, HFONT font, const std::vector<HWND>& labels);

}  // namespace winkit
