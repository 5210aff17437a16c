/*
 * Shows a form::Form model as a Qt dialog and keeps the two in step. build() makes one widget per
 * control, or a QTimer for a timer, and records the pair in a Binding that can be found by control
 * or by widget. Every user action reaches the model through run(), which calls the model's handler
 * and then refresh(). refresh() writes the model's state back into the widgets, setting only what
 * differs from the widget or from a shadow kept in the Binding. The refreshing_ flag stays set for
 * a whole refresh, so the widget signals that refresh causes never return to the model as user
 * actions.
 */
#include "ui/FormView.h"
#include "ui/FormWidgets.h"
#include "ui/ButtonPictures.h"
#include "ui/QtServices.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QCursor>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <array>
#include <string_view>

namespace tessarel::ui {

using form::Control;
using form::Kind;

namespace {

// Caption for a widget that underlines accelerators itself (buttons, tick
// boxes, tabs): the accelerator convention is the same, so only a caption
// shown as is needs its "&" doubled.
QString accelCaption(const Control& c) {
    // When showAccelChar is false every "&" is doubled so the widget shows it literally: "Save &
    // Exit" becomes "Save && Exit" and still reads "Save & Exit" on screen.
    QString t = q(c.caption);
    return c.showAccelChar ? t : t.replace("&", "&&");
}

// Caption for a label, which shows text as is: drop accelerator marks.
QString plainCaption(const Control& c) {
    QString t = q(c.caption);
    // Without accelerator marks the caption is already the text to show.
    if (!c.showAccelChar) return t;
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Each "&" that has a character after it is dropped and that character kept: "&Open" gives
        // "Open" and "&&" gives one "&". A lone "&" at the very end is kept.
        if (t[i] == '&' && i + 1 < t.size()) ++i;
        out += t[i];
    }
    return out;
}

// Symbolic button pictures: the program's own set.
QIcon pictureIcon(const std::string& name) { return Button_Picture(name); }

// A symbolic picture drawn by the tool, or the style's picture of that name.
QIcon namedIcon(const std::string& name, QSize size) {
    // Padlock and logo are drawn at the requested size. Any other name goes to the button picture
    // set, which gives a null icon for a name it lacks.
    if (name == "locked" || name == "unlocked") return QIcon(Draw_Padlock(size, name == "locked"));
    if (name == "logo") return QIcon(Draw_Logo(size));
    return pictureIcon(name);
}

// Picture of an image control at its size: its file, else its symbolic picture.
QPixmap imagePixmap(const Control& c, QSize size) {
    // A named file takes precedence over a symbolic picture.
    if (!c.pictureFile.empty()) {
        QPixmap pm(q(c.pictureFile));
        // A file that fails to load gives a null pixmap, which is returned unscaled. A loaded one
        // is stretched to the exact size, so its aspect ratio is not kept.
        return pm.isNull() ? pm : pm.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (c.picture == "logo") return Draw_Logo(size);
    return pictureIcon(c.picture).pixmap(size);
}

} // namespace

// Links one model control to what shows it. A timer has only the timer, and widget stays null. Any
// other control has a widget.
struct FormView::Binding {
    // Points into form_.controls(), which owns the control.
    Control* control;
    QWidget* widget;
    QWidget* body = nullptr;      // where children go (section body, scroll area content)
    QTimer* timer = nullptr;
    // applyGeometry applies the anchors only while the control's bounds still equal this
    // rectangle.
    QRect design;                 // geometry at build time, for anchors
    // The parent control's bounds at build time, or the form's client size for a top-level
    // control. The anchor offsets are measured against it.
    QSize parentDesign;
    // Shadow of what the widget shows, so a refresh touches only what changed.
    std::vector<std::vector<std::string>> cells;
    std::vector<int> columnWidths; // the grid's column widths as last set from the model
    bool handCursor = false;      // the widget has the hand cursor set
    QString shownPicture;         // what an image shows: file or symbolic name, and size
};

// The order of the steps matters. build() must create the widgets before the scroll bars can be
// styled and before sizeHint can be read for the minimum size. refresh() then fills them. The
// change listener comes last, so the model cannot call in before the widgets exist.
FormView::FormView(form::Form& form, bool mainWindow, QWidget* parent)
    : QDialog(parent), form_(form), mainWindow_(mainWindow) {
    setObjectName(q(form.name()));
    // Sizeable adds a maximise button, and None replaces every flag with a frameless window.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.border == form::Border::Sizeable) flags |= Qt::WindowMaximizeButtonHint;
    if (form.border == form::Border::None) flags = Qt::Dialog | Qt::FramelessWindowHint;
    setWindowFlags(flags);
    setFont(formFont(form.fontFamily, form.fontSizePx));
    if (form.color) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, toQColor(*form.color));
        setPalette(pal);
        setAutoFillBackground(true);
    }
    designSize_ = QSize(form.clientWidth, form.clientHeight);
    // Fixed windows are not resized here because refresh() gives them a fixed size.
    if (form.border != form::Border::Fixed) resize(designSize_);
    build();
    // Only the scroll bars that exist once build() has run are found here.
    for (QScrollBar* bar : findChildren<QScrollBar*>()) bar->setStyle(scrollBarStyle());
    // A resizable window cannot become so small that it hides or cuts a control.
    if (form.border == form::Border::Sizeable) setMinimumSize(minimumClientSize());
    if (form.border == form::Border::SizeableHeight) setMinimumHeight(minimumClientSize().height());
    refresh();
    // A model change runs an empty handler. The view is still refreshed, and any focus request or
    // modal result is applied. Nothing happens while a refresh is already under way.
    form_.setChangeListener(this, [this] { run([] {}); });
}

// Stops the form from calling into a destroyed view.
FormView::~FormView() { form_.removeChangeListener(this); }

// A null parent, or one with no binding, yields the dialog itself. A control with a body, as a
// scroll box has, takes its children in that body.
QWidget* FormView::containerOf(Control* c) const {
    if (!c) return const_cast<FormView*>(this);
    auto it = byControl_.find(c);
    if (it == byControl_.end()) return const_cast<FormView*>(this);
    return it->second->body ? it->second->body : it->second->widget;
}

// Controls are taken in model order, and a parent is looked up among the bindings made so far. A
// child listed before its parent is therefore placed on the dialog.
void FormView::build() {
    for (const auto& owned : form_.controls()) {
        Control& c = *owned;
        auto b = std::make_unique<Binding>();
        b->control = &c;
        // A timer gets no widget and no byWidget_ entry, so it takes no events.
        if (c.kind() == Kind::Timer) {
            auto& t = static_cast<form::Timer&>(c);
            b->timer = new QTimer(this);
            connect(b->timer, &QTimer::timeout, this, [this, &t] { run([&t] { if (t.onTimer) t.onTimer(); }); });
            byControl_[&c] = b.get();
            bindings_.push_back(std::move(b));
            continue;
        }
        QWidget* parent = containerOf(c.parent());
        b->widget = create(c, parent);
        b->widget->setObjectName(q(c.name()));
        b->design = QRect(c.bounds.left, c.bounds.top, c.bounds.width, c.bounds.height);
        // A top-level control measures its anchors against the form's design size.
        b->parentDesign = c.parent() ? QSize(c.parent()->bounds.width, c.parent()->bounds.height) : designSize_;
        // The scroll area's content widget, made in create(), becomes the container of its
        // children.
        if (auto* area = qobject_cast<QScrollArea*>(b->widget)) b->body = area->widget();
        if (!c.popupMenu.empty()) {
            // The menu is built when asked for, from the model's items of the moment.
            b->widget->setContextMenuPolicy(Qt::CustomContextMenu);
            // The menu is a stack object, and exec blocks until it closes, so each request builds
            // a fresh menu from the items.
            connect(b->widget, &QWidget::customContextMenuRequested, this, [this, &c, w = b->widget](const QPoint& at) {
                QMenu menu(w);
                for (const form::MenuItem& item : c.popupMenu) {
                    QAction* a = menu.addAction(q(item.caption));
                    a->setObjectName(q(item.name));
                    a->setEnabled(item.enabled);
                    // The item's name is captured rather than the item. The click looks the item
                    // up again, so an item removed meanwhile is skipped.
                    connect(a, &QAction::triggered, this, [this, &c, name = item.name] {
                        run([&c, &name] {
                            if (form::MenuItem* m = c.menuItem(name); m && m->onClick) m->onClick();
                        });
                    });
                }
                menu.exec(w->mapToGlobal(at));
            });
        }
        // eventFilter maps a watched widget back to its control through byWidget_.
        byWidget_[b->widget] = b.get();
        byControl_[&c] = b.get();
        bindings_.push_back(std::move(b));
    }
}

// Makes the widget for one control kind and connects its signals. Each user signal reaches the
// model through run(). Signals that refresh can also cause return early while refreshing_ is set.
// Edits, memos, combo boxes, tab pages and grids also get this view's event filter.
QWidget* FormView::create(Control& c, QWidget* parent) {
    switch (c.kind()) {
    case Kind::Label:
    case Kind::LinkLabel:
    case Kind::Image: {
        // Labels, link labels and images share ClickLabel. A click reaches onClick only while the
        // control is clickable.
        auto* l = new ClickLabel(parent);
        l->clicked = [this, &c] {
            run([&c] {
                if (c.clickable && c.onClick) c.onClick();
            });
        };
        return l;
    }
    case Kind::Edit: {
        auto* e = new QLineEdit(parent);
        // The filter passes key presses to the control's onKeyPress.
        e->installEventFilter(this);
        if (c.upperCase) e->setValidator(new UpperCaseValidator(e));
        // textEdited is raised by user edits, not by setText, so the text written by refresh()
        // does not come back here.
        connect(e, &QLineEdit::textEdited, this, [this, &c](const QString& t) {
            run([&c, t] {
                c.text = t.toStdString();
                if (c.onChange) c.onChange();
            });
        });
        return e;
    }
    case Kind::Memo: {
        auto* m = new QPlainTextEdit(parent);
        m->installEventFilter(this);
        // textChanged is also raised by setPlainText, so this handler ignores it during a refresh.
        connect(m, &QPlainTextEdit::textChanged, this, [this, &c, m] {
            if (refreshing_) return;
            run([&c, m] {
                c.text = m->toPlainText().toStdString();
                if (c.onChange) c.onChange();
            });
        });
        return m;
    }
    case Kind::Button: {
        auto* b = new PictureButton(parent);
        // Only the form's defaultButton becomes the default, and refreshControl sets it. The
        // button does not turn default when it takes the focus.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, &c] { run([&c] { if (c.onClick) c.onClick(); }); });
        return b;
    }
    case Kind::CheckBox: {
        auto* b = new QCheckBox(parent);
        // The new checked state is stored in the model before onClick runs, so the handler reads
        // it.
        connect(b, &QCheckBox::clicked, this, [this, &c](bool on) {
            run([&c, on] {
                c.checked = on;
                if (c.onClick) c.onClick();
            });
        });
        return b;
    }
    case Kind::Radio: {
        auto* r = new QRadioButton(parent);
        connect(r, &QRadioButton::clicked, this, [this, &c] {
            run([this, &c] {
                // The form updates its radio buttons before the handler runs.
                form_.chooseRadio(c);
                if (c.onClick) c.onClick();
            });
        });
        return r;
    }
    case Kind::ComboBox: {
        auto* box = new QComboBox(parent);
        box->installEventFilter(this); // the wheel over a scrolled list scrolls the list
        // activated is raised only by a user's choice, not by setCurrentIndex.
        connect(box, &QComboBox::activated, this, [this, &c](int index) {
            run([&c, index] {
                c.itemIndex = index;
                if (c.onChange) c.onChange();
            });
        });
        return box;
    }
    case Kind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setItemDelegate(new ListItemDelegate(c, list));
        // The row is -1 when the list has no current row.
        connect(list, &QListWidget::currentRowChanged, this, [this, &c](int row) {
            if (refreshing_) return;
            run([&c, row] {
                c.itemIndex = row;
                if (c.onChange) c.onChange();
            });
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, &c] { run([&c] { if (c.onDblClick) c.onDblClick(); }); });
        return list;
    }
    case Kind::Shape: {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::Box);
        return f;
    }
    case Kind::Panel: return new QWidget(parent);
    case Kind::TabPage: {
        auto* page = new QWidget(parent);
        page->installEventFilter(this);
        return page;
    }
    // A frame with a checkable heading. Its open state goes to c.expanded, and refreshControl
    // hides the section's children while it is closed.
    case Kind::Section: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* head = new QToolButton(frame);
        // refreshControl finds the heading by this name.
        head->setObjectName(q(c.name() + ".heading"));
        head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        head->setCheckable(true);
        connect(head, &QToolButton::clicked, this, [this, &c](bool open) {
            run([&c, open] {
                c.expanded = open;
                if (c.onClick) c.onClick();
            });
        });
        return frame;
    }
    case Kind::PageControl: {
        auto* tabs = new QTabWidget(parent);
        connect(tabs, &QTabWidget::currentChanged, this, [this, &c](int index) {
            if (refreshing_) return;
            run([&c, index] {
                c.activePage = index;
                if (c.onChange) c.onChange();
            });
        });
        return tabs;
    }
    case Kind::ScrollBox: {
        auto* area = new QScrollArea(parent);
        // The area owns its content widget, and build() records that widget as the Binding's body.
        area->setWidget(new QWidget);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A field that takes the focus (Tab, a click, a handler's request) is scrolled into view.
        connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
            if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now);
        });
        return area;
    }
    // The table shows only the grid's body. Fixed rows feed the horizontal header and fixed
    // columns the vertical one. A table position plus fixedCols or fixedRows gives the model
    // position: with one fixed row and one fixed column, table cell (0,0) is model column 1, row
    // 1.
    case Kind::Grid: {
        auto& g = static_cast<form::Grid&>(c);
        auto* t = new QTableWidget(parent);
        t->installEventFilter(this);
        t->setItemDelegate(new GridDelegate(g, t));
        connect(t, &QTableWidget::itemChanged, this, [this, &g](QTableWidgetItem* item) {
            if (refreshing_) return;
            // The model coordinates are worked out before run(), outside the handler.
            const int col = item->column() + g.fixedCols, row = item->row() + g.fixedRows;
            run([this, &g, item, col, row] {
                // A check column stores kCellChecked or kCellUnchecked. Any other column stores
                // the item's text.
                std::string value = g.isCheckColumn(col)
                                        ? (item->checkState() == Qt::Checked ? form::kCellChecked : form::kCellUnchecked)
                                        : item->text().toStdString();
                g.setCell(col, row, value);
                // Writes the edited value into the shadow so the shadow matches what the table
                // shows.
                byControl_[&g]->cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = value;
                if (g.onCellEdited) g.onCellEdited(col, row);
            });
        });
        // The current cell is updated without run(), so no handler or refresh follows. A row or
        // column of -1 means there is no current cell and is ignored.
        connect(t, &QTableWidget::currentCellChanged, this, [this, &g](int row, int col) {
            if (refreshing_ || row < 0 || col < 0) return;
            g.currentCol = col + g.fixedCols;
            g.currentRow = row + g.fixedRows;
        });
        connect(t, &QTableWidget::cellClicked, this, [this, &g](int row, int col) {
            run([&g, row, col] {
                g.currentCol = col + g.fixedCols;
                g.currentRow = row + g.fixedRows;
                if (g.onClick) g.onClick();
            });
        });
        connect(t, &QTableWidget::cellDoubleClicked, this, [this, &g, t](int row, int col) {
            // The mouse position, in the dialog's coordinates, is stored in the form before the
            // handler runs.
            const QPoint mouse = mapFromGlobal(QCursor::pos());
            form_.mousePosition = {mouse.x(), mouse.y()};
            (void)t;
            run([&g, row, col] {
                g.currentCol = col + g.fixedCols;
                g.currentRow = row + g.fixedRows;
                if (g.onCellDblClick) g.onCellDblClick(g.currentCol, g.currentRow);
            });
        });
        connect(t->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this, &g](int col) {
            // A header double-click reports the model column with row 0.
            run([&g, col] { if (g.onCellDblClick) g.onCellDblClick(col + g.fixedCols, 0); });
        });
        return t;
    }
    // Each item carries a pointer to its TreeNode in column 0 under Qt::UserRole. The handlers
    // read it back from there.
    case Kind::Tree: {
        auto& tree = static_cast<form::Tree&>(c);
        auto* w = new QTreeWidget(parent);
        connect(w, &QTreeWidget::itemChanged, this, [this, &tree](QTreeWidgetItem* item) {
            if (refreshing_) return;
            auto* node = static_cast<form::TreeNode*>(item->data(0, Qt::UserRole).value<void*>());
            // Items without a node are ignored.
            if (!node) return;
            // Qt's partially checked state becomes Mixed.
            const auto state = item->checkState(0) == Qt::Checked     ? form::CheckState::Checked
                               : item->checkState(0) == Qt::Unchecked ? form::CheckState::Unchecked
                                                                      : form::CheckState::Mixed;
            // The item may be rebuilt by the refresh: the handler takes the state, not the item.
            run([&tree, node, state] { tree.userCheck(*node, state); });
        });
        connect(w, &QTreeWidget::itemClicked, this, [this, &tree](QTreeWidgetItem* item) {
            auto* node = static_cast<form::TreeNode*>(item->data(0, Qt::UserRole).value<void*>());
            run([&tree, node] {
                // The selection is set even when the item has no node, and onSelect then does not
                // run.
                tree.selected = node;
                if (node && tree.onSelect) tree.onSelect(*node);
                if (tree.onClick) tree.onClick();
            });
        });
        connect(w, &QTreeWidget::currentItemChanged, this, [this, &tree](QTreeWidgetItem* item) {
            // Moving through the tree with the keyboard selects as a click does.
            if (refreshing_ || !item) return;
            auto* node = static_cast<form::TreeNode*>(item->data(0, Qt::UserRole).value<void*>());
            // When the current item already shows the selected node, no handler runs.
            if (node == tree.selected) return;
            run([&tree, node] {
                tree.selected = node;
                if (node && tree.onSelect) tree.onSelect(*node);
            });
        });
        connect(w, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
            // Expansion is written straight to the node, with no handler and no refresh.
            if (auto* node = static_cast<form::TreeNode*>(item->data(0, Qt::UserRole).value<void*>())) node->expanded = true;
        });
        connect(w, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
            if (auto* node = static_cast<form::TreeNode*>(item->data(0, Qt::UserRole).value<void*>())) node->expanded = false;
        });
        return w;
    }
    case Kind::Timer: break;
    }
    // A timer never gets here, because build() skips timers. A kind with no case of its own gets a
    // plain widget.
    return new QWidget(parent);
}

// A linear search by name that returns the first match. A timer's binding gives null.
QWidget* FormView::widgetOf(const std::string& controlName) const {
    for (const auto& b : bindings_)
        if (b->control->name() == controlName) return b->widget;
    return nullptr;
}

// Does nothing during a refresh, so signals raised by refresh()'s own widget changes never run
// model code. After the handler, the model is shown again. A focus request is then carried out if
// the widget can take the focus, and cleared in either case. Last, a modal result closes the
// window.
void FormView::run(const std::function<void()>& handler) {
    if (refreshing_) return;
    handler();
    refresh();
    if (!form_.focusRequest.empty()) {
        if (QWidget* w = widgetOf(form_.focusRequest); w && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            // A focused line edit has its whole text selected, ready to be typed over.
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        }
        form_.focusRequest.clear();
    }
    // OK closes as Accepted, and every other result as Rejected.
    if (form_.modalResult != form::ModalResult::None) done(form_.modalResult == form::ModalResult::OK ? Accepted : Rejected);
}

// refreshing_ stays set for the whole pass. Window state comes first, then every control in build
// order, then the scroll contents.
void FormView::refresh() {
    refreshing_ = true;
    setWindowTitle(q(form_.caption));
    if (form_.busy != busyShown_) {
        // Busy, not wait: the window still answers while the work runs.
        form_.busy ? setCursor(Qt::BusyCursor) : unsetCursor();
        busyShown_ = form_.busy;
    }
    // Runs only when the window's enabled state differs from !locked.
    if (isEnabled() == form_.locked) setEnabled(!form_.locked);
    // Fixed and borderless windows are held at the model's client size on every pass.
    // SizeableHeight holds only the width.
    if (form_.border == form::Border::Fixed || form_.border == form::Border::None)
        setFixedSize(form_.clientWidth, form_.clientHeight);
    if (form_.border == form::Border::SizeableHeight) setFixedWidth(form_.clientWidth);
    for (auto& b : bindings_) refreshControl(*b);
    // Scrolled content takes its size once every child has its place.
    for (auto& b : bindings_)
        if (b->body && b->control->kind() == Kind::ScrollBox) fitScrollContent(*b);
    refreshing_ = false;
}

namespace {
// Whether a control may become smaller than designed along one axis: it
// scrolls its content, or it only holds controls that stretch and may.
bool shrinks(const form::Form& form, const Control& c, bool horizontal) {
    switch (c.kind()) {
    case Kind::ScrollBox:
    case Kind::Grid:
    case Kind::Tree:
    case Kind::ListBox:
    case Kind::Memo: return true;
    case Kind::PageControl:
    case Kind::TabPage:
    case Kind::Panel: break;
    default: return false;
    }
    // The pair of anchors that make a control stretch along this axis.
    const unsigned both = horizontal ? (form::AnchorLeft | form::AnchorRight) : (form::AnchorTop | form::AnchorBottom);
    bool any = false;
    for (const auto& child : form.controls()) {
        if (child->parent() != &c || !child->visible || child->kind() == Kind::Timer) continue;
        // A tab page always fills its page control.
        const bool stretches = child->kind() == Kind::TabPage || (child->anchors & both) == both;
        // One child that is fixed in size, or that stretches but cannot shrink, prevents the whole
        // container from shrinking.
        if (!stretches || !shrinks(form, *child, horizontal)) return false;
        any = true;
    }
    return any;
}
} // namespace

// Takes the largest need of any visible top-level control, and never more than the design size.
// With a design width of 600, a grid anchored left and right with width 580 needs
// 600-580+min(580,120)=140. A button anchored right at left 500 needs 600-500+8=108. A control
// anchored left at 10 with width 100 needs 118.
QSize FormView::minimumClientSize() const {
    // Space kept at the window's edge, and the least size of a control that shrinks.
    constexpr int kMargin = 8, kLeast = 120;
    // The result starts at 1 by 1, so a form with no top-level controls still gets a positive
    // size.
    int width = 1, height = 1;
    for (const auto& b : bindings_) {
        const Control& c = *b->control;
        if (!b->widget || c.parent() || !c.visible) continue;
        QRect r = b->design;
        const QSize natural = b->widget->sizeHint();
        // A zero or negative design size uses the natural size, as applyGeometry does.
        if (r.width() <= 0) r.setWidth(natural.width());
        if (r.height() <= 0) r.setHeight(natural.height());
        auto need = [&](bool horizontal) {
            const int design = horizontal ? designSize_.width() : designSize_.height();
            const int start = horizontal ? r.left() : r.top();
            const int extent = horizontal ? r.width() : r.height();
            const bool nearEdge = c.anchors & (horizontal ? form::AnchorLeft : form::AnchorTop);
            const bool farEdge = c.anchors & (horizontal ? form::AnchorRight : form::AnchorBottom);
            int needed;
            // A control that stretches but cannot shrink holds the window at its full design size.
            if (nearEdge && farEdge) needed = shrinks(form_, c, horizontal) ? design - extent + std::min(extent, kLeast) : design;
            else if (farEdge) needed = design - start + kMargin; // it keeps its distance to the far edge
            else needed = start + extent + kMargin;
            return std::min(needed, design);
        };
        width = std::max(width, need(true));
        height = std::max(height, need(false));
    }
    return {width, height};
}

// Starts from the model's bounds. While those bounds equal the design rectangle, the right and
// bottom anchors add the parent's growth: a parent designed 400 wide and now 500 gives dw=100. A
// control anchored left and right then widens by 100, and one anchored only right moves 100 to the
// right.
void FormView::applyGeometry(Binding& b) {
    const Control& c = *b.control;
    QRect r(c.bounds.left, c.bounds.top, c.bounds.width, c.bounds.height);
    // Once the model has moved or resized a control, its bounds are used as they stand. A control
    // anchored only left and top never moves.
    if (c.anchors != (form::AnchorLeft | form::AnchorTop) && r == b.design) {
        QWidget* p = b.widget->parentWidget();
        QSize parentDesign = b.parentDesign;
        // byControl_.at finds the page control that holds this tab page.
        if (c.parent() && c.parent()->kind() == Kind::TabPage) {
            // A page has no bounds of its own: it is its page control less the
            // tabs and the frame, as the tab widget lays out its current page.
            auto* tabs = qobject_cast<QTabWidget*>(byControl_.at(c.parent()->parent())->widget);
            if (tabs && tabs->currentWidget()) {
                // The chrome is the tab widget's size minus its current page's, measured from the
                // current layout.
                const QSize chrome = tabs->size() - tabs->currentWidget()->size();
                const form::Rect& pc = c.parent()->parent()->bounds;
                parentDesign = QSize(pc.width, pc.height) - chrome;
            }
        }
        const int dw = p->width() - parentDesign.width(), dh = p->height() - parentDesign.height();
        if (c.anchors & form::AnchorRight) {
            if (c.anchors & form::AnchorLeft) r.setWidth(r.width() + dw);
            else r.moveLeft(r.left() + dw);
        }
        if (c.anchors & form::AnchorBottom) {
            if (c.anchors & form::AnchorTop) r.setHeight(r.height() + dh);
            else r.moveTop(r.top() + dh);
        }
    }
    // A zero size takes the natural size, and an auto-sized label takes its natural size in both
    // directions.
    QSize natural = b.widget->sizeHint();
    const bool label = c.kind() == Kind::Label || c.kind() == Kind::LinkLabel;
    if (r.width() <= 0 || (label && c.autoSize)) r.setWidth(natural.width());
    if (r.height() <= 0 || (label && c.autoSize)) r.setHeight(natural.height());
    // Geometry is set only when it changes, which avoids needless resize events.
    if (b.widget->geometry() != r) b.widget->setGeometry(r);
}

// Pushes one control's model state into its widget. Each setter is compared first, so widgets are
// touched only where they differ. The blocker silences the widget's own signals for the rest of
// the call. A tab page's geometry and visibility are left to its tab widget.
void FormView::refreshControl(Binding& b) {
    Control& c = *b.control;
    if (b.timer) {
        auto& t = static_cast<form::Timer&>(c);
        if (b.timer->interval() != t.intervalMs) b.timer->setInterval(t.intervalMs);
        // Starting or stopping happens only when the timer's state differs from the model's, so a
        // running timer is not restarted by every refresh.
        if (b.timer->isActive() != t.enabled) t.enabled ? b.timer->start() : b.timer->stop();
        return;
    }
    QWidget* w = b.widget;
    QSignalBlocker block(w);
    if (const QString tip = plainToolTip(c.hint); w->toolTip() != tip) w->setToolTip(tip);
    if (w->isEnabled() != c.enabled) w->setEnabled(c.enabled);

    // The font is rebuilt from the dialog's font each time, with the control's size, its bold flag
    // and, for labels, an underline while clickable.
    QFont font = this->font();
    if (c.font.sizePx > 0) font.setPixelSize(c.font.sizePx);
    font.setBold(c.font.bold);
    if (c.kind() == Kind::Label || c.kind() == Kind::LinkLabel) font.setUnderline(c.clickable);
    if (w->font() != font) w->setFont(font);
    if (c.font.color) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, toQColor(*c.font.color));
        pal.setColor(QPalette::ButtonText, toQColor(*c.font.color));
        w->setPalette(pal);
    }
    // Only the hand cursor is set; other widgets keep their own (an edit's text cursor).
    if (const bool hand = c.cursor == form::Cursor::Hand || c.clickable; hand != b.handCursor) {
        hand ? w->setCursor(Qt::PointingHandCursor) : w->unsetCursor();
        b.handCursor = hand;
    }

    switch (c.kind()) {
    case Kind::Label:
    case Kind::LinkLabel: {
        auto* l = static_cast<ClickLabel*>(w);
        l->setClickable(c.clickable, true);
        l->setCaption(plainCaption(c));
        if (c.kind() == Kind::LinkLabel && !c.font.color) {
            // A link is drawn in the link colour, plain text in the text colour.
            QPalette pal = l->palette();
            const QColor colour = c.clickable ? palette().color(QPalette::Link) : palette().color(QPalette::WindowText);
            if (pal.color(QPalette::WindowText) != colour) {
                pal.setColor(QPalette::WindowText, colour);
                l->setPalette(pal);
            }
        }
        break;
    }
    case Kind::Image: {
        auto* l = static_cast<ClickLabel*>(w);
        l->setClickable(c.clickable, false);
        // An image is drawn at least 1 by 1 pixel.
        const QSize size(std::max(1, c.bounds.width), std::max(1, c.bounds.height));
        // The key joins source and size, for example "logo@32x32". The pixmap is redrawn only when
        // either one changes, so the same file at the same size is not read again.
        const QString shown = q(c.pictureFile.empty() ? c.picture : c.pictureFile) +
                              QString("@%1x%2").arg(size.width()).arg(size.height());
        if (b.shownPicture != shown) {
            l->setPixmap(imagePixmap(c, size));
            b.shownPicture = shown;
        }
        break;
    }
    case Kind::Edit: {
        auto* e = static_cast<QLineEdit*>(w);
        // Text is replaced only when it differs, so the refresh that follows each keystroke leaves
        // the user's editing alone.
        if (e->text() != q(c.text)) e->setText(q(c.text));
        // Each setter is applied only on a change: setting the same limit again clears the selection.
        if (e->isReadOnly() != c.readOnly) e->setReadOnly(c.readOnly);
        // A maxLength of 0 or less means 32767, which is QLineEdit's own default.
        if (const int limit = c.maxLength > 0 ? c.maxLength : 32767; e->maxLength() != limit) e->setMaxLength(limit);
        if (const auto mode = c.password ? QLineEdit::Password : QLineEdit::Normal; e->echoMode() != mode) e->setEchoMode(mode);
        break;
    }
    case Kind::Memo: {
        auto* m = static_cast<QPlainTextEdit*>(w);
        // Replaced only when it differs, like the line edit.
        if (m->toPlainText() != q(c.text)) m->setPlainText(q(c.text));
        m->setReadOnly(c.readOnly);
        break;
    }
    case Kind::Button: {
        auto* b2 = static_cast<QPushButton*>(w);
        if (b2->text() != accelCaption(c)) b2->setText(accelCaption(c));
        // The form names its default button, and every other button is taken off default.
        if (const bool isDefault = c.name() == form_.defaultButton; b2->isDefault() != isDefault) b2->setDefault(isDefault);
        // The icon is set once, while the button has none.
        if (!c.picture.empty() && b2->icon().isNull()) {
            b2->setIcon(pictureIcon(c.picture));
            b2->setIconSize(QSize(Button_Picture_Size, Button_Picture_Size));
        }
        break;
    }
    case Kind::CheckBox:
    case Kind::Radio: {
        auto* a = static_cast<QAbstractButton*>(w);
        if (a->text() != accelCaption(c)) a->setText(accelCaption(c));
        if (a->isChecked() != c.checked) a->setChecked(c.checked);
        break;
    }
    case Kind::ComboBox:
    case Kind::ListBox: {
        QStringList items;
        for (const auto& i : c.items) items << q(i);
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStringList current;
            for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
            // The combo box's items are rebuilt only when they differ from the model's. Its index
            // then follows c.itemIndex, and -1 clears the choice.
            if (current != items) {
                box->clear();
                box->addItems(items);
            }
            if (box->currentIndex() != c.itemIndex) box->setCurrentIndex(c.itemIndex);
        } else {
            auto* list = static_cast<QListWidget*>(w);
            QStringList current;
            for (int i = 0; i < list->count(); ++i) current << list->item(i)->text();
            if (current != items) {
                // A list that only grew keeps its items and takes the new ones.
                if (current.size() < items.size() && items.mid(0, current.size()) == current) {
                    list->addItems(items.mid(current.size()));
                } else {
                    list->clear();
                    list->addItems(items);
                }
                // Happens only after a change to the items.
                if (c.scrollToEnd) list->scrollToBottom();
            }
            if (list->currentRow() != c.itemIndex) list->setCurrentRow(c.itemIndex);
            // Repaints even when nothing changed, since the delegate draws from the control's
            // state.
            list->viewport()->update();
        }
        break;
    }
    case Kind::Shape: {
        auto* f = static_cast<QFrame*>(w);
        // The selector uses the object name, so the border applies to this frame only and not to
        // widgets inside it. Without a colour the style sheet is cleared.
        f->setStyleSheet(c.color ? QString("QFrame#%1 { border: 1px solid %2; background: transparent; }")
                                       .arg(q(c.name()), toQColor(*c.color).name())
                                 : QString());
        break;
    }
    case Kind::Section: {
        // Found by the name that create() gave it.
        auto* head = w->findChild<QToolButton*>(q(c.name() + ".heading"));
        if (head->text() != plainCaption(c)) head->setText(plainCaption(c));
        head->setChecked(c.expanded);
        head->setArrowType(c.expanded ? Qt::DownArrow : Qt::RightArrow);
        // The heading spans the section's width, or the frame's current width when the bounds have
        // none, at a height of 24.
        head->setGeometry(0, 0, c.bounds.width > 0 ? c.bounds.width : w->width(), 24);
        break;
    }
    case Kind::PageControl: {
        auto* tabs = static_cast<QTabWidget*>(w);
        // Adopt TabPage children created after the control.
        for (const auto& other : form_.controls()) {
            if (other->kind() != Kind::TabPage || other->parent() != &c) continue;
            QWidget* page = byControl_[other.get()]->widget;
            int index = tabs->indexOf(page);
            if (index < 0) index = tabs->addTab(page, accelCaption(*other));
            if (tabs->tabText(index) != accelCaption(*other)) tabs->setTabText(index, accelCaption(*other));
            tabs->setTabVisible(index, other->visible);
        }
        // The active tab follows the model.
        if (tabs->currentIndex() != c.activePage) tabs->setCurrentIndex(c.activePage);
        break;
    }
    case Kind::Grid: refreshGrid(b); break;
    case Kind::Tree: refreshTree(b); break;
    default: break;
    }
    // A tab widget positions and shows its pages itself.
    if (c.kind() != Kind::TabPage) {
        applyGeometry(b);
        bool shown = c.visible;
        // Children of a closed section are hidden whatever their own visibility.
        if (c.parent() && c.parent()->kind() == Kind::Section && !c.parent()->expanded) shown = false;
        // isVisibleTo compares the widget's own visible state, whatever its ancestors show.
        if (w->isVisibleTo(w->parentWidget()) != shown) w->setVisible(shown);
    }
}

// Children whose bottoms lie at 300 and 450 give a height of 450. The width is at least the
// viewport's, so the content never comes out narrower than the view.
void FormView::fitScrollContent(Binding& b) {
    auto* area = qobject_cast<QScrollArea*>(b.widget);
    if (!area) return;
    // The content is as tall as its lowest visible child and as wide as its
    // widest one, or the viewport; so the scroll range follows every layout change.
    int bottom = 0, right = area->viewport()->width();
    for (QObject* child : b.body->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && cw->isVisibleTo(b.body)) {
            bottom = std::max(bottom, cw->geometry().bottom() + 1);
            right = std::max(right, cw->geometry().right() + 1);
        }
    if (b.body->size() != QSize(right, bottom)) b.body->resize(right, bottom);
}

void FormView::refreshGrid(Binding& b) {
    auto& g = static_cast<form::Grid&>(*b.control);
    auto* t = static_cast<QTableWidget*>(b.widget);
    // The table's counts exclude the fixed rows and columns.
    const int rows = g.rowCount() - g.fixedRows, cols = g.colCount() - g.fixedCols;
    if (t->rowCount() != rows || t->columnCount() != cols) {
        t->setRowCount(rows);
        t->setColumnCount(cols);
        // A change of shape resets every shadow entry to one filler value and resizes the shadow
        // to the grid's full size.
        b.cells.assign(static_cast<std::size_t>(g.rowCount()), std::vector<std::string>(static_cast<std::size_t>(g.colCount()), std::string("\x01")));
    }
    t->verticalHeader()->setDefaultSectionSize(g.rowHeight);
    // The vertical header takes the width of the grid's first column.
    if (g.fixedCols > 0) t->verticalHeader()->setFixedWidth(g.column(0).width);
    for (int c = 0; c < g.colCount(); ++c) {
        if (c < g.fixedCols) continue;
        const int qc = c - g.fixedCols;
        const auto& col = g.column(c);
        if (t->isColumnHidden(qc) != col.hidden) t->setColumnHidden(qc, col.hidden);
        // The model's width when it sets one; in between the user may widen a column.
        if (b.columnWidths.size() != static_cast<std::size_t>(g.colCount())) b.columnWidths.assign(static_cast<std::size_t>(g.colCount()), -1);
        if (int& shown = b.columnWidths[static_cast<std::size_t>(c)]; shown != col.width) {
            t->setColumnWidth(qc, col.width);
            shown = col.width;
        }
    }
    for (int r = 0; r < g.rowCount(); ++r) {
        for (int c = 0; c < g.colCount(); ++c) {
            std::string& shadow = b.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const std::string& value = g.cell(c, r);
            // What the cell shows: its text, colour and picture.
            std::string shown = value;
            if (auto color = g.cellColor(c, r)) shown += '\x1f' + toQColor(*color).name().toStdString();
            if (const std::string pic = g.cellPicture(c, r); !pic.empty()) shown += "\x1f@" + pic;
            // Body cells and row headers are skipped when unchanged. Cells in the fixed rows are
            // written on every pass.
            if (shadow == shown && r >= g.fixedRows) continue;
            shadow = shown;
            // Fixed-row cells become column headers, with the column's headerHint as their
            // tooltip. When there are several fixed rows, the last one's text stays. Corner cells,
            // in both a fixed row and a fixed column, are shown nowhere.
            if (r < g.fixedRows && c >= g.fixedCols) {
                auto* h = t->horizontalHeaderItem(c - g.fixedCols);
                if (!h) t->setHorizontalHeaderItem(c - g.fixedCols, h = new QTableWidgetItem);
                h->setText(q(value));
                h->setToolTip(plainToolTip(g.column(c).headerHint));
            } else if (c < g.fixedCols && r >= g.fixedRows) {
                auto* h = t->verticalHeaderItem(r - g.fixedRows);
                if (!h) {
                    t->setVerticalHeaderItem(r - g.fixedRows, h = new QTableWidgetItem);
                    h->setTextAlignment(Qt::AlignCenter); // row numbers in the middle of their cell
                }
                h->setText(q(value));
            } else if (r >= g.fixedRows && c >= g.fixedCols) {
                auto* item = t->item(r - g.fixedRows, c - g.fixedCols);
                if (!item) t->setItem(r - g.fixedRows, c - g.fixedCols, item = new QTableWidgetItem);
                // A check column shows a tick box that cannot be edited as text, and its text is
                // not set.
                if (g.isCheckColumn(c)) {
                    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
                    item->setCheckState(value == form::kCellChecked ? Qt::Checked : Qt::Unchecked);
                } else {
                    item->setText(q(value));
                    item->setToolTip(plainToolTip(value)); // the whole text of a narrow cell
                    Qt::ItemFlags f = item->flags();
                    // A cell can be edited only when its column has an editor and the grid is not
                    // read-only.
                    if (g.column(c).editor == form::CellEditor::None || g.readOnly) f &= ~Qt::ItemIsEditable;
                    else f |= Qt::ItemIsEditable;
                    item->setFlags(f);
                }
                if (auto color = g.cellColor(c, r)) item->setBackground(toQColor(*color));
                else item->setBackground(QBrush());
                const std::string pic = g.cellPicture(c, r);
                // Cell pictures are drawn at 16 by 16 through namedIcon, so padlocks and the logo
                // can appear in cells too.
                item->setIcon(pic.empty() ? QIcon() : namedIcon(pic, QSize(16, 16)));
            }
        }
    }
    // The current cell is moved only when the model's lies in the body and differs from the
    // table's.
    if (g.currentRow >= g.fixedRows && g.currentCol >= g.fixedCols &&
        (t->currentRow() != g.currentRow - g.fixedRows || t->currentColumn() != g.currentCol - g.fixedCols))
        t->setCurrentCell(g.currentRow - g.fixedRows, g.currentCol - g.fixedCols);
}

void FormView::refreshTree(Binding& b) {
    auto& tree = static_cast<form::Tree&>(*b.control);
    auto* w = static_cast<QTreeWidget*>(b.widget);
    // Always at least one column, even without headers.
    const int columns = std::max<int>(1, static_cast<int>(tree.columnHeaders.size()));
    if (w->columnCount() != columns) w->setColumnCount(columns);
    // The header mode is changed only when the header's hidden state changes.
    if (w->isHeaderHidden() != tree.columnHeaders.empty()) {
        w->setHeaderHidden(tree.columnHeaders.empty());
        // Without headers: one column as wide as its longest label; a longer
        // one than the view brings the horizontal scroll bar instead of being cut.
        w->header()->setStretchLastSection(!tree.columnHeaders.empty());
        w->header()->setSectionResizeMode(tree.columnHeaders.empty() ? QHeaderView::ResizeToContents
                                                                      : QHeaderView::Interactive);
    }
    QStringList headers;
    for (const auto& h : tree.columnHeaders) headers << q(h);
    if (!headers.isEmpty()) {
        const QTreeWidgetItem* shown = w->headerItem();
        bool same = shown->columnCount() == headers.size();
        for (int i = 0; same && i < headers.size(); ++i) same = shown->text(i) == headers[i];
        // Labels are set only when they differ.
        if (!same) w->setHeaderLabels(headers);
    }
    // Items dropped by syncItems are gathered and deleted later from the event loop, not now,
    // because this refresh can run inside one of the tree's own item signals. An empty collection
    // is deleted at once.
    auto* retired = new RetiredItems;
    syncItems(tree.root(), nullptr, w, *retired);
    if (retired->items.empty()) delete retired;
    else {
        retired->setParent(w);
        retired->deleteLater();
    }
    // The current item follows the model's selection.
    QTreeWidgetItem* current = nullptr;
    // Stops at the first item showing the selected node. With no selection, the current item is
    // cleared.
    for (QTreeWidgetItemIterator it(w); *it && tree.selected; ++it)
        if (nodeOf(*it) == tree.selected) {
            current = *it;
            break;
        }
    if (w->currentItem() != current) w->setCurrentItem(current);
}

// Handles three cases. A tab page's resize refreshes, so the page's anchored children follow. The
// wheel over a combo box inside a scroll area scrolls the area. A key press on a control with
// onKeyPress goes to that handler.
bool FormView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // A tab page laid out by its tab widget: its anchored children follow.
        if (auto it = byWidget_.find(watched); it != byWidget_.end() && it->second->control->kind() == Kind::TabPage) {
            // Skipped during a refresh, whose own geometry changes can resize pages.
            if (!refreshing_) refresh();
            return QDialog::eventFilter(watched, event);
        }
    }
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched)) {
        // Inside a scrolling container the wheel scrolls the container, not the choice.
        for (QWidget* w = static_cast<QWidget*>(watched)->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                // The wheel event goes to the area's vertical scroll bar, and the combo box never
                // sees it.
                QCoreApplication::sendEvent(area->verticalScrollBar(), event);
                return true;
            }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto it = byWidget_.find(watched);
    if (it == byWidget_.end() || !it->second->control->onKeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    char32_t ch = 0;
    // Return and Enter arrive as 13. Other keys arrive as the first character of their text, and
    // keys without text pass on.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) ch = 13;
    else if (!key->text().isEmpty()) ch = key->text().toUcs4().value(0);
    if (ch == 0) return QDialog::eventFilter(watched, event);
    Control& c = *it->second->control;
    bool consumed = false;
    // The handler gets the character by reference. Setting it to 0 swallows the key. Any other
    // value lets the original key reach the widget unchanged.
    run([&c, &ch, &consumed] {
        c.onKeyPress(ch);
        consumed = ch == 0;
    });
    return consumed;
}

void FormView::keyPressEvent(QKeyEvent* event) {
    // The main window and a locked form ignore Escape. Elsewhere QDialog turns it into reject().
    if ((mainWindow_ || form_.locked) && event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

// A form with a position is placed inside its owner window, moved left and up as far as it must be
// to fit. An owner 800 wide with a dialog 300 wide turns x=600 into 500. Centring applies only to
// a window with no parent. The form's focus control then takes the focus.
void FormView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (form_.position && parentWidget()) {
        // Inside the opening window's client area, moved left and up as far as needed.
        QWidget* owner = parentWidget()->window();
        const int x = std::clamp(form_.position->x, 0, std::max(0, owner->width() - width()));
        const int y = std::clamp(form_.position->y, 0, std::max(0, owner->height() - height()));
        move(owner->mapToGlobal(QPoint(x, y)));
    } else if (form_.centered && !parentWidget()) {
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    if (QWidget* w = widgetOf(form_.focusControl)) w->setFocus();
}

void FormView::resizeEvent(QResizeEvent* event) {
    // The model keeps its design size: the window opens at it the next time,
    // and the anchors and the minimum size are reckoned from it.
    QDialog::resizeEvent(event);
    // Refreshing reapplies the anchors at the new size.
    if (!refreshing_) refresh();
}

// Runs once, however the window closes. A window closed without a result counts as Cancel, and
// onClose then runs.
void FormView::finish() {
    if (finished_) return;
    finished_ = true;
    if (form_.modalResult == form::ModalResult::None) form_.modalResult = form::ModalResult::Cancel;
    if (form_.onClose) form_.onClose();
}

void FormView::done(int result) {
    // The model is told first, then Qt closes the window.
    finish();
    QDialog::done(result);
}

void FormView::reject() {
    // Once finished, the window closes as an ordinary dialog would.
    if (finished_) return QDialog::reject();
    // A locked form stays open. Otherwise the form's cancel runs through run(). If it leaves the
    // modal result at None, the window stays open.
    if (form_.locked) return;
    // run() closes the window once the handler has set a result.
    run([this] { form_.cancel(); });
}

void FormView::closeEvent(QCloseEvent* event) {
    // While locked, the close request is refused.
    if (form_.locked) {
        // Work under way: the window stays until it is done.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event); // a visible window asks reject(), which ignores the event when it stays open
    // Only a close that went through finishes the form.
    if (event->isAccepted()) finish();
}

} // namespace tessarel::ui
