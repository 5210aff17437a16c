// The generic binding: widgets mirror the models and events reach the handlers.
#include "form/FakeDialogService.h"
#include "form/Form.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

using namespace tessarel;

namespace {
// Form model with an edit, a check box, a combo box, a list box, a button, a grid and a tree.
// Several tests below build their views from it.
class Sample : public form::Form {
public:
    // The initializer list creates each control through add, addGrid or addTree and binds the
    // reference members to what those calls return. The members are declared in the same order, so
    // each one binds in the order shown here.
    Sample()
        : form::Form("Sample"),
          edit(add(form::Kind::Edit, "E_Name")),
          tick(add(form::Kind::CheckBox, "CB_On")),
          combo(add(form::Kind::ComboBox, "CB_Kind")),
          list(add(form::Kind::ListBox, "LB")),
          ok(add(form::Kind::Button, "Btn_OK")),
          grid(addGrid("ACG")),
          tree(addTree("TW")) {
        clientWidth = 500;
        // 400 is enough height for the tree, which starts at y 270 and is 120 high, so it ends at
        // 390.
        clientHeight = 400;
        edit.bounds = {10, 10, 200, 22};
        tick.bounds = {10, 40, 200, 22};
        combo.bounds = {10, 70, 200, 22};
        combo.items = {"one", "two"};
        combo.itemIndex = 0;
        list.bounds = {250, 10, 200, 80};
        ok.bounds = {10, 100, 80, 30};
        ok.caption = "OK";
        // The handler only sets modalResult. widgetsFollowTheModelAndEventsReachIt expects the
        // view to hide once that happens.
        ok.onClick = [this] { modalResult = form::ModalResult::OK; };
        grid.bounds = {10, 140, 480, 120};
        // Row 0 of the model holds the column titles and column 0 holds the row labels. The table
        // shows model cell (column c, row r) at table row r-1, column c-1, so setCell(1, 2)
        // appears at table->item(1, 0).
        grid.resize(4, 4);
        grid.setCell(1, 0, "Topic");
        grid.setCell(2, 0, "Retained");
        grid.setCell(3, 0, "QoS");
        // Cells in a tick-box column hold "Y" or "N". The loop below starts every data row at "N",
        // which shows as unticked.
        grid.column(2).editor = form::CellEditor::CheckBox;
        grid.column(3).editor = form::CellEditor::ComboBox;
        grid.column(3).comboItems = {"0", "1", "2"};
        // The hint of model column 3 becomes the header tooltip of table column 2.
        grid.column(3).headerHint = "Quality of service";
        // Data rows 1 to 3 get their number as the row label in column 0.
        for (int r = 1; r < 4; ++r) {
            grid.setCell(0, r, std::to_string(r));
            grid.setCell(2, r, "N");
        }
        tree.bounds = {10, 270, 480, 120};
        // One checkable child of the root. The view shows it as topLevelItem(0).
        auto& node = tree.root().addChild();
        node.texts = {"Meter"};
        node.hasCheckBox = true;
    }
    form::Control& edit;
    form::Control& tick;
    form::Control& combo;
    form::Control& list;
    form::Control& ok;
    form::Grid& grid;
    form::Tree& tree;
};
} // namespace

namespace {
// Form model with a collapsible section that holds an edit, a page control with two tab pages, two
// radio buttons on the first page, and a timer.
class Containers : public form::Form {
public:
    // The third argument of add is the parent control. E_Inside sits inside the section, and both
    // radios sit on the "Nodes" page.
    Containers()
        : form::Form("Containers"),
          section(add(form::Kind::Section, "CP_Ports")),
          inSection(add(form::Kind::Edit, "E_Inside", &section)),
          tabs(add(form::Kind::PageControl, "PC")),
          page1(add(form::Kind::TabPage, "TS_Nodes", &tabs)),
          page2(add(form::Kind::TabPage, "TS_Vars", &tabs)),
          radioA(add(form::Kind::Radio, "RB_A", &page1)),
          radioB(add(form::Kind::Radio, "RB_B", &page1)),
          timer(addTimer("Timer_Tick")) {
        clientWidth = 400;
        clientHeight = 400;
        border = form::Border::Sizeable;
        section.bounds = {0, 0, 400, 100};
        section.caption = "Ports";
        inSection.bounds = {10, 30, 100, 22};
        tabs.bounds = {0, 120, 400, 200};
        page1.caption = "Nodes";
        page2.caption = "Variables";
        radioA.bounds = {10, 10, 100, 22};
        radioA.caption = "A";
        // Only RB_A starts checked. sectionsTabsRadiosAndTimers clicks RB_B and expects RB_A to be
        // cleared in the model.
        radioA.checked = true;
        radioB.bounds = {10, 40, 100, 22};
        radioB.caption = "B";
        // A 10 ms interval lets the timer test reach three ticks quickly.
        timer.intervalMs = 10;
    }
    form::Control& section;
    form::Control& inSection;
    form::Control& tabs;
    form::Control& page1;
    form::Control& page2;
    form::Control& radioA;
    form::Control& radioB;
    form::Timer& timer;
};
} // namespace

namespace {
// Labels and a picture, some clickable, with a default button.
class Links : public form::Form {
public:
    // The labels have zero width and height, and the tests check only their text, cursor, font and
    // focus. Only site and logo start clickable. plain and notice have handlers too, so the test
    // can prove those handlers do not run while the controls are not clickable.
    Links()
        : form::Form("Links"),
          site(add(form::Kind::Label, "L_Site")),
          plain(add(form::Kind::Label, "L_Plain")),
          notice(add(form::Kind::LinkLabel, "LL_Notice")),
          logo(add(form::Kind::Image, "I_Logo")),
          edit(add(form::Kind::Edit, "E_Any")),
          ok(add(form::Kind::Button, "Btn_OK")) {
        clientWidth = 300;
        clientHeight = 200;
        site.bounds = {10, 10, 0, 0};
        site.caption = "tavlen.example";
        site.clickable = true;
        site.onClick = [this] { clicks.push_back("site"); };
        plain.bounds = {10, 40, 0, 0};
        plain.caption = "plain";
        plain.onClick = [this] { clicks.push_back("plain"); };
        notice.bounds = {10, 70, 0, 0};
        notice.caption = "No Update Available";
        notice.onClick = [this] { clicks.push_back("notice"); };
        logo.bounds = {200, 10, 48, 48};
        // The test expects the shown pixmap to be 48 by 48, the same as these bounds.
        logo.picture = "logo";
        logo.clickable = true;
        logo.onClick = [this] { clicks.push_back("logo"); };
        edit.bounds = {10, 100, 100, 22};
        ok.bounds = {10, 150, 80, 30};
        ok.caption = "OK";
        ok.onClick = [this] { modalResult = form::ModalResult::OK; };
    }
    form::Control& site;
    form::Control& plain;
    form::Control& notice;
    form::Control& logo;
    form::Control& edit;
    form::Control& ok;
    // Each clickable handler appends its own name, so the test can compare both the order and the
    // count of clicks.
    std::vector<std::string> clicks;
};
} // namespace

class FormViewTest : public QObject {
    Q_OBJECT
private slots:
    // Each step changes a widget and checks the model, or changes the model, calls refresh and
    // checks the widget.
    void widgetsFollowTheModelAndEventsReachIt() {
        Sample s;
        int edits = 0, cellEdits = 0, checks = 0;
        s.edit.onChange = [&] { ++edits; };
        s.grid.onCellEdited = [&](int, int) { ++cellEdits; };
        s.tree.onChecked = [&](form::TreeNode&) { ++checks; };
        // The view is shown and exposed before any input, so the simulated clicks and keys reach
        // real widgets.
        ui::FormView view(s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* edit = qobject_cast<QLineEdit*>(view.widgetOf("E_Name"));
        QTest::keyClicks(edit, "abc");
        QCOMPARE(QString::fromStdString(s.edit.text), QString("abc"));
        // One onChange per typed character: "abc" gives 3.
        QCOMPARE(edits, 3);

        qobject_cast<QCheckBox*>(view.widgetOf("CB_On"))->click();
        QVERIFY(s.tick.checked);

        // Model changes reach the widgets after any handler.
        s.list.items = {"x", "y"};
        s.list.itemIndex = 1;
        s.combo.itemIndex = 1;
        s.grid.setCell(1, 2, "meters/1");
        // The four model changes above stay invisible until this refresh.
        view.refresh();
        QCOMPARE(qobject_cast<QListWidget*>(view.widgetOf("LB"))->currentRow(), 1);
        // itemIndex 1 selects the second of {"one", "two"}.
        QCOMPARE(qobject_cast<QComboBox*>(view.widgetOf("CB_Kind"))->currentText(), QString("two"));
        auto* table = qobject_cast<QTableWidget*>(view.widgetOf("ACG"));
        QCOMPARE(table->item(1, 0)->text(), QString("meters/1"));
        QCOMPARE(table->horizontalHeaderItem(2)->toolTip(), QString("Quality of service"));

        // A tick-box cell writes "Y"; a text cell writes its text.
        table->item(0, 1)->setCheckState(Qt::Checked);
        QCOMPARE(QString::fromStdString(s.grid.cell(2, 1)), QString("Y"));
        table->item(0, 0)->setText("typed");
        QCOMPARE(QString::fromStdString(s.grid.cell(1, 1)), QString("typed"));
        // One onCellEdited for the tick and one for the typed text.
        QCOMPARE(cellEdits, 2);

        auto* tree = qobject_cast<QTreeWidget*>(view.widgetOf("TW"));
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // A check made in the tree widget reaches the model node and fires onChecked exactly once.
        QVERIFY(s.tree.root().children()[0]->check == form::CheckState::Checked);
        QCOMPARE(checks, 1);

        QTest::mouseClick(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK")), Qt::LeftButton);
        QVERIFY(s.modalResult == form::ModalResult::OK);
        // The OK handler set modalResult, and that alone hid the view.
        QVERIFY(!view.isVisible());
    }

    // A grid opens at the model's column widths; the user widens a column by
    // dragging or double-clicking its header edge, and a refresh keeps it. A
    // cell's tooltip shows its whole text.
    void gridColumnsKeepTheUsersWidthAndCellsShowTheirTextAsTooltip() {
        Sample s;
        // Model column 1 is table column 0, so the table opens with column 0 at 40 pixels.
        s.grid.column(1).width = 40;
        const std::string longText = "meters/north-staircase/flat-12/heat";
        s.grid.setCell(1, 1, longText);
        ui::FormView view(s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* table = qobject_cast<QTableWidget*>(view.widgetOf("ACG"));
        QHeaderView* header = table->horizontalHeader();
        QCOMPARE(table->columnWidth(0), 40);
        QCOMPARE(table->item(0, 0)->toolTip(), QString::fromStdString(longText));

        // A double click on the column's right edge fits it to its text.
        const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
        QVERIFY(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance(QString::fromStdString(longText)));
        const int fitted = table->columnWidth(0);
        s.grid.setCell(1, 2, "x");
        // run executes an empty handler, which is followed by the usual refresh. The model width
        // is still 40, so the fitted width must survive.
        view.run([] {});
        QCOMPARE(table->columnWidth(0), fitted);
        // Dragged wider: kept through refreshes too.
        header->resizeSection(0, fitted + 30);
        view.run([] {});
        QCOMPARE(table->columnWidth(0), fitted + 30);
        // A width the model sets anew is taken.
        s.grid.column(1).width = 60;
        view.run([] {});
        // The model width changes from 40 to 60, so the view takes the new value instead of the
        // user's width.
        QCOMPARE(table->columnWidth(0), 60);
    }

    void acceleratorMarksFollowTheCaptionConvention() {
        Sample s;
        s.ok.caption = "&Save && close";
        ui::FormView view(s);
        // With showAccelChar at its default, the caption reaches Qt unchanged: "&S" marks the
        // accelerator and "&&" shows as a literal ampersand.
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK"))->text(), QString("&Save && close"));
        s.ok.showAccelChar = false;
        view.refresh();
        // With showAccelChar false, every "&" is doubled, so "&Save && close" becomes "&&Save &&&&
        // close" and Qt shows each ampersand as text.
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK"))->text(), QString("&&Save &&&& close"));
    }

    void sectionsTabsRadiosAndTimers() {
        Containers m;
        int ticks = 0;
        m.timer.onTimer = [&] {
            // The handler disables its own timer on the third tick. After that, the 50 ms wait
            // below must add no further ticks.
            if (++ticks == 3) m.timer.enabled = false;
        };
        ui::FormView view(m);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.widgetOf("E_Inside")->isVisible());
        // Collapsing the section hides the edit inside it, but only after the refresh.
        m.section.expanded = false;
        view.refresh();
        QVERIFY(!view.widgetOf("E_Inside")->isVisible());

        auto* tabs = qobject_cast<QTabWidget*>(view.widgetOf("PC"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QString("Variables"));
        tabs->setCurrentIndex(1);
        // Choosing a tab in the widget writes its index to activePage.
        QCOMPARE(m.tabs.activePage, 1);
        tabs->setCurrentIndex(0);

        qobject_cast<QRadioButton*>(view.widgetOf("RB_B"))->click();
        QVERIFY(m.radioB.checked);
        QVERIFY(!m.radioA.checked);

        // Setting enabled in the model, followed by a refresh, starts the timer.
        m.timer.enabled = true;
        view.refresh();
        QTRY_COMPARE(ticks, 3);
        QTest::qWait(50);
        QCOMPARE(ticks, 3);
    }

    // A model that sets `enabled` again on every refresh (as a window does
    // that re-enables its timer in each handler) must not restart it: a 100 ms
    // timer refreshed every 30 ms still ticks.
    void aRunningTimerEnabledAgainKeepsTicking() {
        Containers m;
        int ticks = 0;
        m.timer.intervalMs = 100;
        m.timer.onTimer = [&] { ++ticks; };
        ui::FormView view(m);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // This makes 20 refreshes about 30 ms apart, roughly 600 ms in all. If each refresh
        // restarted the 100 ms timer, it would never fire, because 30 is less than 100.
        for (int i = 0; i < 20; ++i) {
            m.timer.enabled = true;
            view.refresh();
            QTest::qWait(30);
        }
        QVERIFY2(ticks >= 2, qPrintable(QString("ticks: %1").arg(ticks)));
        // The timer is disabled and refreshed so it stops ticking before the test ends.
        m.timer.enabled = false;
        view.refresh();
    }

    void clickableLabelsAndPicturesRunTheirHandlerWhenClicked() {
        Links m;
        ui::FormView view(m);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* site = qobject_cast<QLabel*>(view.widgetOf("L_Site"));
        auto* plain = qobject_cast<QLabel*>(view.widgetOf("L_Plain"));
        auto* notice = qobject_cast<QLabel*>(view.widgetOf("LL_Notice"));
        auto* logo = qobject_cast<QLabel*>(view.widgetOf("I_Logo"));
        // Plain labels, link labels and images all appear as QLabel.
        QVERIFY(site && plain && notice && logo);

        // A clickable label looks like a link: hand cursor, underlined.
        QCOMPARE(site->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(site->font().underline());
        QVERIFY(!plain->font().underline());
        // No cursor was set on the plain label at all, so it keeps the default.
        QVERIFY(!plain->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(logo->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!logo->pixmap().isNull());
        QCOMPARE(logo->pixmap().size(), QSize(48, 48));

        QTest::mouseClick(site, Qt::LeftButton);
        QTest::mouseClick(plain, Qt::LeftButton);  // not clickable: nothing
        QTest::mouseClick(notice, Qt::LeftButton); // not clickable yet
        QTest::mouseClick(logo, Qt::LeftButton);
        // Only the clickable controls ran their handlers: site first, then logo.
        QCOMPARE(m.clicks, (std::vector<std::string>{"site", "logo"}));

        // A link label becomes a link when the model makes it clickable.
        const QColor textColour = notice->palette().color(QPalette::WindowText);
        m.notice.clickable = true;
        m.notice.caption = "New Version Available";
        view.refresh();
        QCOMPARE(notice->text(), QString("New Version Available"));
        QVERIFY(notice->font().underline());
        QVERIFY(notice->palette().color(QPalette::WindowText) != textColour);
        QTest::mouseClick(notice, Qt::LeftButton);
        QCOMPARE(m.clicks.back(), std::string("notice"));

        // From the keyboard: Tab reaches a clickable label, Enter and Space click it.
        m.clicks.clear();
        site->setFocus();
        // Return and Space each run the click handler once.
        QTest::keyClick(site, Qt::Key_Return);
        QTest::keyClick(site, Qt::Key_Space);
        QCOMPARE(m.clicks, (std::vector<std::string>{"site", "site"}));
        QCOMPARE(site->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(plain->focusPolicy(), Qt::NoFocus);
        // The image is clickable but takes no focus, so it can only be clicked with the mouse.
        QCOMPARE(logo->focusPolicy(), Qt::NoFocus); // a picture is for the mouse
        QVERIFY(view.isVisible()); // Enter on the label did not press a button

        // A new text while it has the focus: still focused, still clicked by Enter.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        site->setFocus();
        QVERIFY(site->hasFocus());
        m.site.caption = "elsewhere.example";
        view.refresh();
        QCOMPARE(site->text(), QString("elsewhere.example"));
        // Replacing the text during refresh leaves the focus and the focus policy on the label.
        QVERIFY(site->hasFocus());
        QCOMPARE(site->focusPolicy(), Qt::StrongFocus);
        // The key goes to whatever widget has the focus, so a third "site" proves that widget is
        // still the label.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(m.clicks, (std::vector<std::string>{"site", "site", "site"}));
    }

    void defaultButtonBusyCursorAndChangesMadeOutsideAHandler() {
        Links m;
        m.defaultButton = "Btn_OK";
        ui::FormView view(m);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Naming a button in defaultButton makes its QPushButton the dialog default.
        QVERIFY(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK"))->isDefault());

        // A model change announced by the model reaches the widgets without a handler.
        m.busy = true;
        m.site.caption = "changed";
        // changed() lets the model ask for a refresh without any widget event. It applies both the
        // new caption and the busy flag.
        m.changed();
        QCOMPARE(qobject_cast<QLabel*>(view.widgetOf("L_Site"))->text(), QString("changed"));
        // While busy is set, the whole view shows the busy cursor. Clearing it brings back the
        // arrow.
        QCOMPARE(view.cursor().shape(), Qt::BusyCursor);
        m.busy = false;
        m.changed();
        QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);

        // Enter in an edit presses the default button.
        auto* edit = view.widgetOf("E_Any");
        edit->setFocus();
        // Return in the edit presses the default button. Its handler sets modalResult OK, which
        // hides the view.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(m.modalResult == form::ModalResult::OK);
        QVERIFY(!view.isVisible());
    }

    void escapeAndTheCloseBoxRunTheCancelHandler() {
        Sample s;
        bool allow = false;
        int asked = 0, closed = 0;
        // The handler sets modalResult only when allow is true. While it leaves modalResult unset,
        // the window stays open.
        s.onCancel = [&] {
            ++asked;
            if (allow) s.modalResult = form::ModalResult::Cancel;
        };
        s.onClose = [&] { ++closed; };
        ui::FormView view(s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(view.widgetOf("E_Name"), Qt::Key_Escape);
        QCOMPARE(asked, 1);
        QVERIFY(view.isVisible());
        // close() returns false when the cancel handler refuses, and onClose does not run.
        QVERIFY(!view.close()); // the close box: refused by the handler
        QCOMPARE(asked, 2);
        QVERIFY(view.isVisible());
        QCOMPARE(closed, 0);
        allow = true;
        // Once allowed, close succeeds. The cancel handler has now been asked three times, and
        // onClose runs once, only for the close that actually happened.
        QVERIFY(view.close());
        QVERIFY(!view.isVisible());
        QVERIFY(s.modalResult == form::ModalResult::Cancel);
        QCOMPARE(asked, 3);
        QCOMPARE(closed, 1);

        // Without a handler Escape closes with Cancel.
        Sample plain;
        ui::FormView other(plain);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::keyClick(other.widgetOf("E_Name"), Qt::Key_Escape);
        QVERIFY(!other.isVisible());
        QVERIFY(plain.modalResult == form::ModalResult::Cancel);
    }

    void enterOnAQuestionPressesItsDefaultButton() {
        // The string passed here becomes the title of every message box, which the loop checks.
        ui::QtDialogService service("ZQ5280");
        const struct {
            bool discard;
            bool expected;
        } cases[] = {{false, true}, {true, false}};
        for (const auto& c : cases) {
            QString defaultText, title;
            // The zero timer fires inside the modal box's event loop. It reads the box and then
            // presses Return. If no box is open, it leaves both strings empty and the checks fail.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                title = box->windowTitle();
                if (box->defaultButton()) defaultText = box->defaultButton()->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            const bool yes = c.discard ? service.askDiscard(form::MessageKind::Confirmation, "Throw the edits away?")
                                       : service.askYesNo(form::MessageKind::Confirmation, "Go on?");
            QCOMPARE(yes, c.expected);
            // The ampersands are removed because they are accelerator marks in the button text.
            QCOMPARE(defaultText.remove('&'), c.discard ? QString("No") : QString("Yes"));
            QCOMPARE(title, QString("ZQ5280"));
        }
    }

    // Every message box is centred on the window that raised it, also one the
    // window manager has not given the focus yet, and shows its text as it is.
    void messageBoxesAreCentredOnTheirWindowAndShowTextAsIs() {
        ui::QtDialogService service("ZQ5280");
        // The quotes and anchor markup show whether the text is displayed as typed or rendered as
        // rich text.
        const std::string text = "QoS=\"<a href=\"https://tavlen.example\">2</a>\" is out of range";
        Sample main;
        main.edit.hint = text;
        ui::FormView mainView(main);
        mainView.show();
        // The window is moved away from the middle of the screen, so centring on the window can be
        // told apart from centring on the screen.
        mainView.move(260, 170); // away from the screen's middle
        QVERIFY(QTest::qWaitForWindowActive(&mainView));
        // The hint is shown as typed too.
        QTextDocument tip;
        tip.setHtml(mainView.widgetOf("E_Name")->toolTip());
        QCOMPARE(tip.toPlainText(), QString::fromStdString(text));

        // The first pass raises the box from the main window. The second raises it from the OK
        // handler of a modal window opened with showModal.
        for (const bool modal : {false, true}) {
            QRect boxRect, windowRect;
            QString shownText;
            Qt::TextFormat format = Qt::AutoText;
            bool selectable = false;
            // inspect must be called before service.error, because error blocks until the box is
            // closed. The zero timer then records the box and dismisses it with Return.
            auto inspect = [&] {
                QTimer::singleShot(0, [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!box) return;
                    boxRect = box->geometry();
                    format = box->textFormat();
                    selectable = box->textInteractionFlags() & Qt::TextSelectableByMouse;
                    // "qt_msgbox_label" is the object name of the label that QMessageBox uses for
                    // its text.
                    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) shownText = label->text();
                    QTest::keyClick(box, Qt::Key_Return);
                });
            };
            Sample other;
            other.clientWidth = 300;
            other.clientHeight = 200;
            other.position = form::Point{20, 20};
            other.ok.onClick = [&] {
                // As a window that opened before the window manager gave it the focus.
                QApplication::setActiveWindow(nullptr);
                inspect();
                service.error(text);
                other.modalResult = form::ModalResult::OK;
            };
            if (modal) {
                // The timer finds the modal view, records its geometry and clicks its OK button.
                // That handler raises the error box.
                QTimer::singleShot(0, [&] {
                    auto* view = qobject_cast<ui::FormView*>(QApplication::activeModalWidget());
                    if (!view) return;
                    windowRect = view->geometry();
                    QTest::mouseClick(view->widgetOf("Btn_OK"), Qt::LeftButton);
                });
                QVERIFY(service.showModal(other) == form::ModalResult::OK);
            } else {
                inspect();
                service.error(text);
                windowRect = mainView.geometry();
            }
            QVERIFY2(boxRect.isValid(), modal ? "modal" : "main");
            // The centres may differ by at most 2 pixels, measured as a Manhattan distance.
            QVERIFY2((boxRect.center() - windowRect.center()).manhattanLength() <= 2, modal ? "modal" : "main");
            QCOMPARE(format, Qt::PlainText);
            QVERIFY(selectable); // the text can be copied
            QCOMPARE(shownText, QString::fromStdString(text));
        }
    }

    // Without a browser an address still reaches the user: a message shows it.
    void anAddressNoBrowserOpensIsShownInAMessage() {
        form::FakeDialogService dialogs;
        // The QtBrowser reports through the fake dialog service, so the messages it shows can be
        // counted.
        ui::QtBrowser browser(dialogs);
        for (const bool opens : {true, false}) {
            dialogs.messages.clear();
            std::vector<std::string> asked;
            browser.open = [&](const std::string& url) {
                asked.push_back(url);
                return opens;
            };
            browser.openUrl("https://tavlen.example/");
            QCOMPARE(asked, std::vector<std::string>{"https://tavlen.example/"});
            QCOMPARE(dialogs.messages.size(), opens ? std::size_t{0} : std::size_t{1});
            // When opening fails, a single message ends with a newline followed by the URL.
            if (!opens) QVERIFY(dialogs.messages[0].text.ends_with("\nhttps://tavlen.example/"));
        }
    }

    void keyPressHandlerCanConsumeTheKey() {
        Sample s;
        // Setting the key to 0 consumes it. Only digits pass, so typing "a1b2" leaves "12".
        s.edit.onKeyPress = [](char32_t& key) {
            if (key < U'0' || key > U'9') key = 0;
        };
        ui::FormView view(s);
        view.show();
        QTest::keyClicks(qobject_cast<QLineEdit*>(view.widgetOf("E_Name")), "a1b2");
        QCOMPARE(QString::fromStdString(s.edit.text), QString("12"));
    }

    void upperCaseEditsAndBorderlessWindows() {
        Sample s;
        s.edit.upperCase = true;
        s.edit.maxLength = 6;
        // Border::None gives a frameless window whose size equals clientWidth by clientHeight.
        s.border = form::Border::None;
        ui::FormView view(s);
        view.show();
        QVERIFY(view.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(view.size(), QSize(s.clientWidth, s.clientHeight));
        auto* e = qobject_cast<QLineEdit*>(view.widgetOf("E_Name"));
        QTest::keyClicks(e, "ab12cdef");
        // Typing "ab12cdef" is upper-cased and cut to maxLength 6, which gives "AB12CD".
        QCOMPARE(QString::fromStdString(s.edit.text), QString("AB12CD"));
        e->clear();
        e->insert("x9y"); // as a paste does
        // Text inserted in one piece is upper-cased too.
        QCOMPARE(e->text(), QString("X9Y"));
    }
};

QTEST_MAIN(FormViewTest)
#include "FormViewTest.moc"
