// The Scan & Decode window on the offscreen platform, end to end against the
// converter simulator on loopback: a wired scan read and saved, and a
// wireless reception whose encrypted meter gets its key through the key dialog.
#include "scan/HexText.h"
#include "support/Screenshot.h"
#include "scan/UScanDecode.h"
#include "sim/ConverterSim.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"

#include "ProjectShell.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>

#include <pugixml.hpp>

using namespace tessarel;

namespace {

// Messages are scripted; other windows are shown for real.
struct RealWindowsDialogs : form::FakeDialogService {
    // Shows the windows for real while messages stay scripted by the base class.
    ui::QtDialogService qt;
    // Records the form's name first, then runs it as a real modal window. That lets the wireless
    // test type into the key dialog from a timer and check which forms were shown.
    form::ModalResult showModal(form::Form& f) override {
        shownForms.push_back(f.name());
        return qt.showModal(f);
    }
};

// Members are built in declaration order. sh gets dialogs, and w gets sh, results, the key dialog
// and the dispatcher, so keyDialog must be created before w. The unique_ptrs make that order
// explicit in the constructor.
struct Fixture {
    test::TempDir dir;
    RealWindowsDialogs dialogs;
    shell::Shell sh{dialogs};
    scan::TScanResults results;
    ui::QtDispatcher dispatcher;
    std::unique_ptr<scan::TFInsertKeyWireless> keyDialog;
    std::unique_ptr<scan::TFScanDecode> w;

    Fixture() {
        sh.Language_Table.resetToBuiltIn();
        sh.state.Active_Project_Folder = dir.path();
        // Set_Files runs after the project folder is set; the M-Bus file path used below is read
        // from sh.state.files.
        sh.state.Set_Files();
        keyDialog = std::make_unique<scan::TFInsertKeyWireless>(sh);
        w = std::make_unique<scan::TFScanDecode>(sh, results, *keyDialog, &dispatcher);
        w->FileName_MBus = sh.state.files.M_Bus_File.string();
        w->Engine().Set_Time_Scale(0);
    }
};

using test::keepScreenshot;

// Where a click opens or closes an item, and where it hits the item's tick box.
QPoint arrowOf(QTreeWidget& tree, QTreeWidgetItem* item) {
    // The branch arrow lies in the indentation to the left of the item's rectangle. With left 40
    // and indentation 20, the click lands at x = 30, vertically centred on the row.
    const QRect r = tree.visualItemRect(item);
    return {r.left() - tree.indentation() / 2, r.center().y()};
}
QPoint tickBoxOf(QTreeWidget& tree, QTreeWidgetItem* item) {
    // Fills a style option as a delegate would for a checkable item and asks the tree's own style
    // for the check indicator. The point therefore follows the active style instead of a fixed
    // offset.
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree).center();
}

scan::TVariable_MBus record(const std::string& value) {
    scan::TVariable_MBus r;
    r.ValueStr = value;
    r.Desc_Type_Data = "Volume m3";
    return r;
}

// Counts the Nodo children of the M-Bus_Network root. An unreadable file gives -1, so a missing
// save fails the comparison instead of looking like zero nodes.
int nodes(const std::filesystem::path& file) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) return -1;
    return static_cast<int>(doc.child("M-Bus_Network").select_nodes("Nodo").size());
}

} // namespace

class ScanWindowUiTest : public QObject {
    Q_OBJECT
    static void click(ui::FormView& view, const char* name) {
        // QVERIFY2 returns only from click, with the button name as message. The failure is
        // recorded, but the calling test goes on.
        auto* b = qobject_cast<QPushButton*>(view.widgetOf(name));
        QVERIFY2(b && b->isVisible(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }

private slots:
    // A click on a tick box after opening or closing an item: the tree is
    // brought up to date in place, never rebuilt under the click.
    void tickAfterExpandOrCollapse_data() {
        // Three boolean columns make 8 rows, tagged like "wired-expand-slave".
        QTest::addColumn<bool>("wireless");
        QTest::addColumn<bool>("collapse");
        QTest::addColumn<bool>("recordBox");
        for (bool wireless : {false, true})
            for (bool collapse : {false, true})
                for (bool recordBox : {false, true})
                    QTest::addRow("%s-%s-%s", wireless ? "wireless" : "wired", collapse ? "collapse" : "expand",
                                  recordBox ? "record" : "slave")
                        << wireless << collapse << recordBox;
    }
    void tickAfterExpandOrCollapse() {
        QFETCH(bool, wireless);
        QFETCH(bool, collapse);
        QFETCH(bool, recordBox);
        Fixture f;
        f.w->onShow();
        // Wireless builds one meter with three records and selects it through the grid. Wired
        // builds two slaves with addresses 1 and 2, three records each, and fills VST directly.
        if (wireless) {
            auto& m = f.results.Wireless.emplace_back();
            m.ALA_Manu_str = "KAM";
            for (const char* v : {"1", "2", "3"}) m.List_Var.push_back(record(v));
            f.w->CB_ScanMethod.itemIndex = 1;
            f.w->Layout();
            f.w->Apply_Style(scan::Style_Wireless_Done);
            f.w->Update_Wireless_Row(scan::Meter_Row(0, m));
            // Grid rows count from 1 because row 0 is the header; the wireless test shows the
            // model has one row more than the table widget.
            f.w->ASG_WirelessClickCell(1);
        } else {
            for (int i = 0; i < 2; ++i) {
                auto& s = f.results.Wired.emplace_back();
                s.Primary_Addresss = static_cast<std::uint16_t>(i + 1);
                for (const char* v : {"1", "2", "3"}) s.List_Var.push_back(record(v));
            }
            f.w->Apply_Style(scan::Style_Wired_Done);
            f.w->Fill_VST();
        }
        form::Tree& model = wireless ? f.w->VST_Wireless : f.w->VST;
        ui::FormView view(*f.w);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* tree = qobject_cast<QTreeWidget*>(view.widgetOf(model.name()));
        QVERIFY(tree && tree->isVisible());
        QTreeWidgetItem* slave = tree->topLevelItem(0);
        // The slave is opened only if it is not already; a second click on the arrow would close
        // it.
        if (!slave->isExpanded()) QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrowOf(*tree, slave));
        QVERIFY(slave->isExpanded());
        // The second record of the first slave is used in every case.
        QTreeWidgetItem* rec = slave->child(1);
        // Open the second record; to close one, open it and close it again.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrowOf(*tree, rec));
        if (collapse) QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrowOf(*tree, rec));
        QCOMPARE(rec->isExpanded(), !collapse);

        QTreeWidgetItem* box = recordBox ? rec : slave;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tickBoxOf(*tree, box));
        // Items scheduled with deleteLater would be destroyed here. The pointer comparisons below
        // then prove the same items survived, so the tree was not rebuilt.
        QCoreApplication::processEvents(); // items taken out would be deleted now
        keepScreenshot(view, QString("TFScanDecode-tick-%1").arg(QTest::currentDataTag()));
        // The same items, the tick taken, the expand state and the current item kept.
        QCOMPARE(tree->topLevelItem(0), slave);
        QCOMPARE(slave->child(1), rec);
        QCOMPARE(box->checkState(0), Qt::Unchecked);
        // Unticking one record leaves the slave partly checked; unticking the slave unticks it as
        // a whole.
        QCOMPARE(slave->checkState(0), recordBox ? Qt::PartiallyChecked : Qt::Unchecked);
        const form::TreeNode& slaveNode = *model.root().children()[0];
        QCOMPARE(int(slaveNode.check), int(recordBox ? form::CheckState::Mixed : form::CheckState::Unchecked));
        QCOMPARE(int(slaveNode.children()[1]->check), int(form::CheckState::Unchecked));
        QVERIFY(slave->isExpanded());
        QCOMPARE(rec->isExpanded(), !collapse);
        QCOMPARE(slaveNode.children()[1]->expanded, !collapse);
        QCOMPARE(tree->currentItem(), box);
        // In the wireless case the tick is written through to the record's Enable flag.
        if (wireless) QCOMPARE(f.results.Wireless[0].List_Var[1].Enable, false);
        // And back: ticked again, by the mouse; then the keyboard's Space on the current item.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tickBoxOf(*tree, box));
        QCOMPARE(box->checkState(0), Qt::Checked);
        // Reticking the only unticked child makes the parent fully checked again.
        QCOMPARE(slave->checkState(0), Qt::Checked);
        tree->setFocus();
        // Space toggles the current item, which the earlier click made box, so it is unticked once
        // more.
        QTest::keyClick(tree, Qt::Key_Space);
        QCoreApplication::processEvents();
        QCOMPARE(tree->topLevelItem(0), slave);
        QCOMPARE(box->checkState(0), Qt::Unchecked);
        QCOMPARE(int(model.root().children()[0]->children()[1]->check), int(form::CheckState::Unchecked));
    }

    void wiredScanIsReadAndSaved() {
        std::string error;
        auto scenario = sim::loadScenario(std::string(TESSAREL_SCENARIOS_DIR) + "/wired-demo.json", error);
        QVERIFY2(scenario.has_value(), error.c_str());
        sim::ConverterSim simulator(std::move(*scenario));
        // Port 0 lets the system choose a free port; simulator.port() reads it back for the
        // engine.
        QVERIFY(simulator.start("127.0.0.1", 0, error));
        Fixture f;
        f.w->Engine().Set_Converter_Port(simulator.port());
        f.w->onShow();
        ui::FormView view(*f.w);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));

        // The address typed as one text: "." moves on to the next box.
        auto* ip1 = qobject_cast<QLineEdit*>(view.widgetOf("E_IP1"));
        ip1->setFocus();
        // Each "." moves the focus to the next box, so every call is sent to whichever box holds
        // the focus at that moment.
        QTest::keyClicks(QApplication::focusWidget(), "127.");
        QTest::keyClicks(QApplication::focusWidget(), "0.");
        QTest::keyClicks(QApplication::focusWidget(), "0.");
        QTest::keyClicks(QApplication::focusWidget(), "1");
        QCOMPARE(QString::fromStdString(f.w->E_IP1.text + "|" + f.w->E_IP4.text), QString("127|1"));

        click(view, "Btn_StartScan");
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Style == scan::Style_Wired_Done, 30000);
        QCOMPARE(f.w->LB_AvailableDevice.items.size(), std::size_t(251));
        QCOMPARE(f.w->L_Num_Slave.caption, std::string("10"));
        QCOMPARE(f.w->VST.root().children().size(), std::size_t(10));
        keepScreenshot(view, "TFScanDecode-wired-result");

        click(view, "Btn_SaveConf");
        QCOMPARE(nodes(f.sh.state.files.M_Bus_File), 10);
        // Only the first 19 characters are compared, the length of "Configuration saved"; the rest
        // of the message is not checked.
        QCOMPARE(QString::fromStdString(f.dialogs.texts().back()).left(19), QString("Configuration saved"));
        // Escape closes the window; the run event is reset with it.
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!view.isVisible());
        QVERIFY(!f.w->Engine().Event_Run().isSet());
    }

    void wirelessMeterGetsItsKeyThroughTheDialog() {
        sim::RadioOptions radio;
        radio.module = sim::RadioModule::Telit;
        // Two telegrams given as hex text. Each parse result is dereferenced, so both strings must
        // parse.
        radio.telegrams = {*scan::parseHexBytes("4144361C0202020200028C209A7A9A003025661F7203C2B7AC6DD9BE856EC0FC5CE780"
                                               "5C49C082792206DFC941F26F2032988C969727966AB23C7B096A500915F011"),
                           *scan::parseHexBytes("1E44496A677308500B167AD80010252F2F0F0000000080BF1B0000A6420000")};
        radio.repeat = 1000;
        radio.ratePerSecond = 40;
        sim::ConverterSim simulator({}, {}, radio);
        std::string error;
        QVERIFY(simulator.start("127.0.0.2", 0, error));
        Fixture f;
        f.w->Engine().Set_Local_Address("127.0.0.1");
        f.w->onShow();
        ui::FormView view(*f.w);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));

        auto* method = qobject_cast<QComboBox*>(view.widgetOf("CB_ScanMethod"));
        method->setFocus();
        // One step down from the first entry selects index 1.
        QTest::keyClick(method, Qt::Key_Down); // as the user chooses "M-Bus Wireless"
        QCOMPARE(method->currentIndex(), 1);
        QVERIFY(view.widgetOf("E_Port")->isVisible());
        f.w->E_Port.text = std::to_string(simulator.port());
        // The loop sets all three boxes to "127", then the next line overwrites boxes 2 and 3 with
        // "0". With box 4 set to "2", the address is 127.0.0.2.
        for (auto* e : {&f.w->E_IP1, &f.w->E_IP2, &f.w->E_IP3}) e->text = "127";
        f.w->E_IP2.text = f.w->E_IP3.text = "0";
        f.w->E_IP4.text = "2";
        click(view, "Btn_StartScan");
        // No meter chosen yet: the tree is empty, without a header.
        QVERIFY(qobject_cast<QTreeWidget*>(view.widgetOf("VST_Wireless"))->isHeaderHidden());
        // Three model rows: the header and the two meters.
        QTRY_VERIFY_WITH_TIMEOUT(f.w->ASG_Wireless.rowCount() == 3, 20000);
        keepScreenshot(view, "TFScanDecode-wireless-running");

        int encryptedRow = 0;
        // Column 12 shows "locked" for an encrypted meter. Only model rows 1 and 2 are searched,
        // so 0 means none was found.
        for (int r = 1; r < 3; ++r)
            if (f.w->ASG_Wireless.cellPicture(12, r) == "locked") encryptedRow = r;
        QVERIFY(encryptedRow > 0);
        // The key typed in small letters; the dialog takes capitals.
        QTimer::singleShot(200, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            keepScreenshot(*dialog, "TFInsertKeyWireless-open");
            auto* edit = dialog->findChild<QLineEdit*>("E_Key");
            QVERIFY(edit);
            QTest::keyClicks(edit, "7cb55815ea26080028ddeff13f1ce81b");
            QTest::keyClick(edit, Qt::Key_Return); // Enter presses OK
        });
        auto* grid = qobject_cast<QTableWidget*>(view.widgetOf("ASG_Wireless"));
        // The widget row is one less than the model row, because the header row is not a widget
        // row.
        const QRect cell = grid->visualRect(grid->model()->index(encryptedRow - 1, 3));
        QCOMPARE(grid->rowCount(), 2); // meters show as they are heard
        // A click shows the meter's records; a double click opens the key dialog.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!f.w->VST_Wireless.root().children().empty());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.dialogs.shownForms, std::vector<std::string>{"TFInsertKeyWireless"});
        QTRY_VERIFY_WITH_TIMEOUT(f.w->ASG_Wireless.cellPicture(12, encryptedRow) == "unlocked", 20000);
        // Exactly one key reached the simulator after the dialog was confirmed.
        QCOMPARE(simulator.radioKeys().size(), std::size_t(1));

        // Stopping shows itself until the reception has ended.
        auto* stop = qobject_cast<QPushButton*>(view.widgetOf("Btn_StopScan"));
        click(view, "Btn_StopScan");
        // While the reception winds down, the button stays disabled and reads "Stopping...".
        QVERIFY(!stop->isEnabled());
        QCOMPARE(stop->text(), QString("Stopping..."));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->Style == scan::Style_Wireless_Done, 20000);
        QVERIFY(stop->isEnabled());
        QCOMPARE(stop->text(), QString("Stop Scan"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!f.w->VST_Wireless.root().children().empty());
        keepScreenshot(view, "TFScanDecode-wireless-result");
        click(view, "Btn_SaveConf");
        // Both heard meters are saved; exactly the encrypted one should carry an enabled key.
        QCOMPARE(nodes(f.sh.state.files.M_Bus_File), 2);
        pugi::xml_document doc;
        QVERIFY(doc.load_file(f.sh.state.files.M_Bus_File.c_str()));
        auto keyed = doc.select_node("//Nodo[@wMBus_En_Key='1']").node();
        QVERIFY(keyed);
        QCOMPARE(QString(keyed.attribute("wMBus_Key_1").value()), QString("124"));
        view.close();
    }
};

QTEST_MAIN(ScanWindowUiTest)
#include "ScanWindowUiTest.moc"
