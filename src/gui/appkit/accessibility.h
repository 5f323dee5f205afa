#pragma once

// How assistive technologies (screen readers, braille displays) meet the layer's windows:
// a form is a window named by its caption whose controls are read in the order of the
// window's lines, the error box is an alert, and a control that a label is the buddy of
// is named by that label. A label whose buddy is another label (a lead-in such as "За")
// is read as part of that label's name and is not read again on its own.

#include <QList>

class QLabel;
class QString;
class QWidget;

namespace appkit {

// Makes the layer's windows known to Qt's accessibility. Called once the application
// object exists.
void InstallAccessibility();

// The controls of a window in reading order: line by line from the top, each line from
// the left. A control belongs to the line of the controls above it while its top edge is
// above the middle of that line's first control.
QList<QWidget*> ReadingOrder(QList<QWidget*> controls);

// The label whose buddy `control` is, among its siblings, or none.
QLabel* CaptionOf(const QWidget* control);

// Names a control after the label whose buddy it is: an edit box by the caption without
// the blanks that place it, a label (such as a result after its lead-in) by the caption
// and its own text as one sentence. A control without such a label keeps its name. A
// label of the layer (TLabel) without a name of its own is read by its text without those
// blanks too, so that a caption reads the same wherever it is met: through the control's
// name or through the labelled-by relation.
void NameFromCaption(QWidget* control);
// The same for a label that is about to show `text`.
void NameFromCaption(QLabel* label, const QString& text);

// Tells assistive technologies that a control's name is to be read again, also when it
// has not changed: the answer to an action that may leave the texts as they were.
void Announce(QWidget* control);

// Has screen readers speak `text` now, in `window`, without moving the focus and without
// changing anything on the screen, also when it is the same text as the last time. Where
// Qt has no announcements of its own, through a notification: a child of the window of
// zero size, named by the text, shown anew for each announcement.
void Announce(QWidget* window, const QString& text);

}  // namespace appkit
