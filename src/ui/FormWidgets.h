#pragma once
// The widgets FormView builds beyond Qt's own: labels that take clicks,
// picture buttons, the list and grid painters, the capitals validator, the
// scroll bars' style, and the tree items kept in step with a tree model.
#include "form/Form.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QValidator>

#include <functional>
#include <string>
#include <vector>

class QStyle;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessarel::ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

inline QColor toQColor(form::Rgb c) { return QColor(c.r, c.g, c.b); }

// A push button whose picture, when it has a caption too, sits at the same
// place on every button (at the left, centred in height) and the caption is
// centred in the room to its right; without a caption the picture is centred.
class PictureButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The style's scroll bars with a thumb that reads as the thumb: the plain
// style draws a light thumb on a darker groove, and the groove is taken for
// the thumb (at the bottom while the top is shown). One for the program.
QStyle* scrollBarStyle();

// Label or picture that the user can click when the model says so: a left
// button pressed and released over it, or Enter or Space while it has the focus.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    // Plain text: clicks, keys and the focus frame are this label's own. A
    // label that takes the focus would build a rich-text editor behind its
    // text (when the text is set and when it is polished) for links it does
    // not have; it is built as one without the focus instead.
    void setCaption(const QString& text) {
        if (text != this->text()) withoutFocus([&] { setText(text); });
    }
    std::function<void()> clicked;

    // `focusable`: Tab reaches it (text; a picture is for the mouse, its text for the keyboard).
    void setClickable(bool on, bool focusable);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    template <typename Work> void withoutFocus(Work work) {
        const Qt::FocusPolicy policy = focusPolicy();
        if (policy == Qt::NoFocus) return work();
        setFocusPolicy(Qt::NoFocus);
        work();
        setFocusPolicy(policy);
    }

    bool clickable_ = false;
    bool pressed_ = false;
};

// Items of a list: each in its own colour; with a tab column, the text after
// the first tab starts at that many pixels.
class ListItemDelegate : public QStyledItemDelegate {
public:
    ListItemDelegate(const form::Control& list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const form::Control& list_;
};

// Cells of a grid: drop-down cell editors, and tick boxes drawn in the
// middle of their cell, ticked by a click on the box.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(form::Grid& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    bool isCheckCell(const QModelIndex& index) const { return grid_.isCheckColumn(index.column() + grid_.fixedCols); }
    // The tick box in the middle of the cell.
    static QRect checkRect(const QStyleOptionViewItem& opt);
    form::Grid& grid_;
};

// Letters typed or pasted into an edit become capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override;
};

// The tree node an item stands for.
form::TreeNode* nodeOf(const QTreeWidgetItem* item);

// Items taken out of a tree are deleted once control is back in the event
// loop that took them: an item whose own event is being handled (a click on
// its tick box) outlives that event.
class RetiredItems : public QObject {
public:
    std::vector<QTreeWidgetItem*> items;
    ~RetiredItems() override;
};

// Brings the items under `parentItem` (the top level when null) up to the
// children of `node`: an item is kept for as long as its node lives, and
// only its texts, tick box and expand state are brought up to date; items
// of new nodes are added and items of gone nodes taken out.
void syncItems(const form::TreeNode& node, QTreeWidgetItem* parentItem, QTreeWidget* w, RetiredItems& retired);

} // namespace tessarel::ui
