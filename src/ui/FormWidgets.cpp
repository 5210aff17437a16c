/*
 * Draws and drives the widgets and item delegates that FormView builds beyond Qt's own, and keeps
 * a QTreeWidget in step with a form::TreeNode tree. Picture buttons split Qt's push-button drawing
 * into bevel, picture, label and focus frame so that the picture can sit at a fixed place.
 * Clickable labels turn a press and release, or an activation key, into a call of their `clicked`
 * function. The list and grid delegates hold their control or grid by reference, so that model
 * object must outlive them. syncItems ties each tree item to its node through a pointer stored in
 * column 0, reorders the items that already exist instead of rebuilding them, and hands removed
 * items to a RetiredItems object, which deletes them when it is itself destroyed.
 */
#include "ui/FormWidgets.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTreeWidget>

namespace tessarel::ui {

void PictureButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without both a picture and a caption, the style's whole CE_PushButton draws the button, so a
    // lone picture or a lone caption is placed by the style.
    if (option.icon.isNull() || option.text.isEmpty()) {
        p.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    p.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSize size = iconSize();
    // The left margin is the picture's vertical gap, but never under 4 pixels: contents 30 high
    // with a 16-pixel icon gives 7; contents 20 high gives 2, raised to 4.
    const int margin = std::max(4, (contents.height() - size.height()) / 2);
    const QRect pictureRect(contents.left() + margin, contents.top() + (contents.height() - size.height()) / 2,
                            size.width(), size.height());
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : QIcon::Normal;
    option.icon.paint(&p, pictureRect, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
    // With the icon cleared, the label step draws only the caption, centred in the room that
    // starts one pixel right of the picture.
    option.icon = QIcon();
    option.rect.setLeft(pictureRect.right() + 1);
    p.drawControl(QStyle::CE_PushButtonLabel, option);
    // Drawing the parts one by one leaves out the focus frame that CE_PushButton would draw, so it
    // is drawn here.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Only the base QStyleOption fields (state, palette, rect, direction) are copied into the
        // focus option.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

namespace {

class ScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        // The style draws the whole bar first; the rounded thumb is then painted over its slider.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // When minimum equals maximum there is nothing to scroll, and no thumb is drawn.
        if (control != CC_ScrollBar || !bar || bar->minimum == bar->maximum) return;
        // The thumb is inset by 2 pixels on each side and tinted with the window text colour,
        // which is more opaque while the thumb is pressed.
        const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
        QColor colour = option->palette.color(QPalette::WindowText);
        colour.setAlpha(option->state & State_Sunken ? 150 : 100);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRoundedRect(thumb, 3, 3);
        painter->restore();
    }
};

} // namespace

QStyle* scrollBarStyle() {
    // The style is parented to qApp, so it is deleted with the application; the QPointer then
    // turns null, and a later call builds a new style.
    static QPointer<ScrollBarStyle> style;
    if (!style) {
        style = new ScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}

void ClickLabel::setClickable(bool on, bool focusable) {
    // An unchanged state returns early and leaves the focus policy as it is.
    if (on == clickable_) return;
    clickable_ = on;
    setFocusPolicy(on && focusable ? Qt::StrongFocus : Qt::NoFocus);
}

bool ClickLabel::event(QEvent* e) {
    // Only Polish is run with the focus policy dropped; every other event goes straight to QLabel.
    if (e->type() != QEvent::Polish) return QLabel::event(e);
    bool done = false;
    withoutFocus([&] { done = QLabel::event(e); });
    return done;
}

void ClickLabel::mousePressEvent(QMouseEvent* e) {
    // A label that is not clickable, or a button other than the left one, gets QLabel's own
    // handling.
    if (!clickable_ || e->button() != Qt::LeftButton) return QLabel::mousePressEvent(e);
    pressed_ = true;
    e->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    // A release counts only after a press on this label; a release outside the label ends the
    // press without a click.
    if (!clickable_ || !pressed_ || e->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(e);
    pressed_ = false;
    e->accept();
    // `clicked` may be empty, in which case the click is taken but nothing is called.
    if (rect().contains(e->position().toPoint()) && clicked) clicked();
}

void ClickLabel::keyPressEvent(QKeyEvent* e) {
    const bool activate = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (!clickable_ || !activate) return QLabel::keyPressEvent(e);
    e->accept();
    // Auto-repeated keys are accepted but ignored, so holding Space down fires `clicked` once.
    if (!e->isAutoRepeat() && clicked) clicked();
}

void ClickLabel::paintEvent(QPaintEvent* e) {
    QLabel::paintEvent(e);
    // QLabel draws no focus frame; one is drawn over the label while it has the focus.
    if (!hasFocus()) return;
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto row = static_cast<std::size_t>(index.row());
    const QString text = opt.text;
    // With the text cleared, the style draws the background, the selection and any icon; the text
    // is drawn by hand below.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    QColor colour = opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    // A row's own colour applies only when it is not selected, so selected rows keep the highlight
    // text colour; rows past the end of itemColors, or with an empty entry, use the palette.
    if (row < list_.itemColors.size() && list_.itemColors[row] && !(opt.state & QStyle::State_Selected))
        colour = toQColor(*list_.itemColors[row]);
    painter->setPen(colour);
    const QRect r = opt.rect.adjusted(3, 0, -3, 0);
    const int tab = text.indexOf('\t');
    // With a tab column of 80 and a text rect 200 wide, the text before the first tab is clipped
    // to the first 80 pixels, and the rest starts 80 pixels in.
    if (list_.tabColumn > 0 && tab >= 0) {
        painter->drawText(r.adjusted(0, 0, -(r.width() - list_.tabColumn), 0), Qt::AlignVCenter | Qt::AlignLeft,
                          text.left(tab).trimmed());
        painter->drawText(r.adjusted(list_.tabColumn, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          text.mid(tab + 1).trimmed());
    } else {
        // Without a tab column, or when the text has no tab, the tabs are shown as spaces on one
        // line.
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QString(text).replace('\t', ' '));
    }
    painter->restore();
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!isCheckCell(index)) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QStyleOptionViewItem box = opt;
    box.rect = checkRect(opt);
    // The focus state is taken off the box so that the focus frame belongs to the cell, not to the
    // tick box.
    box.state &= ~QStyle::State_HasFocus;
    box.state |= opt.checkState == Qt::Checked ? QStyle::State_On
                 : opt.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                           : QStyle::State_Off;
    // Removing the check indicator feature stops the style from drawing its own box at the cell's
    // left; the centred box is drawn after the cell.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (!isCheckCell(index) || !mouse) return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A cell that cannot be ticked, or is disabled, swallows no mouse event and changes nothing.
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    auto* click = static_cast<QMouseEvent*>(event);
    // Clicks outside the box return false, so the view handles them as usual (selection, editing).
    if (click->button() != Qt::LeftButton || !checkRect(opt).contains(click->position().toPoint())) return false;
    if (event->type() != QEvent::MouseButtonRelease) return true; // the press and a double click on the box are its own
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Any state other than Checked becomes Checked: a partly ticked cell goes to ticked, and a
    // ticked cell goes to unticked.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // View columns leave out the fixed columns while the grid counts them: with one fixed column,
    // view column 0 is grid column 1.
    const int col = index.column() + grid_.fixedCols;
    const form::CellEditor kind = grid_.column(col).editor;
    if (kind != form::CellEditor::ComboBox && kind != form::CellEditor::TextWithList)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    // TextWithList takes any typed text, while ComboBox keeps to the listed items.
    box->setEditable(kind == form::CellEditor::TextWithList);
    for (const auto& item : grid_.column(col).comboItems) box->addItem(q(item));
    return box;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // On a combo box that cannot be edited, a text that matches none of the items leaves the
    // current item as it is.
    if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(index.data().toString());
    else QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    // The cell stores the chosen text, not the item's index.
    if (auto* box = qobject_cast<QComboBox*>(editor)) model->setData(index, box->currentText());
    else QStyledItemDelegate::setModelData(editor, model, index);
}

QRect GridDelegate::checkRect(const QStyleOptionViewItem& opt) {
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QSize size = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget).size();
    // The box keeps the style's size and is centred in the cell, respecting the layout direction.
    return QStyle::alignedRect(opt.direction, Qt::AlignCenter, size, opt.rect);
}

QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
    // Every input is accepted, changed into capitals in place; the cursor position is left
    // untouched.
    input = input.toUpper();
    return Acceptable;
}

form::TreeNode* nodeOf(const QTreeWidgetItem* item) {
    // Reads back the node pointer that syncItems stores as void* in column 0's UserRole.
    return static_cast<form::TreeNode*>(item->data(0, Qt::UserRole).value<void*>());
}

namespace {

Qt::CheckState qtCheck(form::CheckState state) {
    // Any value other than Checked or Unchecked is shown as partly ticked.
    return state == form::CheckState::Checked     ? Qt::Checked
           : state == form::CheckState::Unchecked ? Qt::Unchecked
                                                  : Qt::PartiallyChecked;
}

} // namespace

RetiredItems::~RetiredItems() { qDeleteAll(items); }

void syncItems(const form::TreeNode& node, QTreeWidgetItem* parentItem, QTreeWidget* w, RetiredItems& retired) {
    // These helpers let one loop work on either the top level of the widget or the children of an
    // item.
    auto count = [&] { return parentItem ? parentItem->childCount() : w->topLevelItemCount(); };
    auto at = [&](int i) { return parentItem ? parentItem->child(i) : w->topLevelItem(i); };
    auto take = [&](int i) { return parentItem ? parentItem->takeChild(i) : w->takeTopLevelItem(i); };
    auto insert = [&](int i, QTreeWidgetItem* item) {
        parentItem ? parentItem->insertChild(i, item) : w->insertTopLevelItem(i, item);
    };
    // `i` is where the next child's item belongs; the items before it already match the children
    // in order.
    int i = 0;
    for (const auto& child : node.children()) {
        QTreeWidgetItem* item = nullptr;
        // The item is searched for only from `i` onward, and moved to `i` when found further on:
        // items [B, A] for children [A, B] find A at 1, move it to 0, and B then matches at 1.
        for (int j = i; j < count() && !item; ++j) {
            if (nodeOf(at(j)) != child.get()) continue;
            item = at(j);
            if (j != i) insert(i, take(j));
        }
        const bool added = !item;
        if (added) {
            item = new QTreeWidgetItem;
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(child.get())));
            insert(i, item);
        }
        // Texts are set only when they differ, so unchanged items raise no change signals.
        for (std::size_t t = 0; t < child->texts.size(); ++t)
            if (item->text(static_cast<int>(t)) != q(child->texts[t])) item->setText(static_cast<int>(t), q(child->texts[t]));
        // Columns beyond the node's texts are emptied.
        for (int t = static_cast<int>(child->texts.size()); t < item->columnCount(); ++t)
            if (!item->text(t).isEmpty()) item->setText(t, QString());
        const Qt::ItemFlags flags =
            child->hasCheckBox ? item->flags() | Qt::ItemIsUserCheckable : item->flags() & ~Qt::ItemIsUserCheckable;
        if (flags != item->flags()) item->setFlags(flags);
        // An item shows a tick box only while its CheckStateRole holds data; clearing that data
        // takes the box away.
        if (child->hasCheckBox) {
            if (item->data(0, Qt::CheckStateRole).isNull() || item->checkState(0) != qtCheck(child->check))
                item->setCheckState(0, qtCheck(child->check));
        } else if (!item->data(0, Qt::CheckStateRole).isNull()) {
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
        // The children are synced before the expand state is applied; a new item always gets its
        // node's state, an existing one only when it differs.
        syncItems(*child, item, w, retired);
        if (added || item->isExpanded() != child->expanded) item->setExpanded(child->expanded);
        ++i;
    }
    while (count() > i) retired.items.push_back(take(i));
}

} // namespace tessarel::ui
