#pragma once
// Generic Qt rendering of a form model: one widget per control, widget
// events forwarded to the model's handlers, widgets refreshed from the
// model after every handler.
#include "form/Form.h"

#include <QDialog>
#include <functional>
#include <unordered_map>
#include <vector>

class QTimer;

namespace tessarel::ui {

class FormView : public QDialog {
    Q_OBJECT
public:
    // `mainWindow`: the program's main window (Escape does not close it).
    explicit FormView(form::Form& form, bool mainWindow = false, QWidget* parent = nullptr);
    ~FormView() override;

    form::Form& model() const { return form_; }
    // The widget of a control (its objectName is the control's name).
    QWidget* widgetOf(const std::string& controlName) const;
    // Pushes the model's state into the widgets.
    void refresh();
    // Runs a model handler, refreshes, and closes the window when the model asks.
    void run(const std::function<void()>& handler);

    void done(int result) override;
    // Escape and the close box: the form's cancel handler decides whether the window closes.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding;
    void build();
    QWidget* create(form::Control& c, QWidget* parent);
    QWidget* containerOf(form::Control* c) const;
    void refreshControl(Binding& b);
    void refreshGrid(Binding& b);
    void refreshTree(Binding& b);
    void applyGeometry(Binding& b);
    void fitScrollContent(Binding& b);
    // The size below which a resizable window would hide or cut a control.
    QSize minimumClientSize() const;
    void finish();

    form::Form& form_;
    bool mainWindow_;
    bool finished_ = false;
    bool refreshing_ = false;
    bool busyShown_ = false;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::unordered_map<const form::Control*, Binding*> byControl_;
    std::unordered_map<QObject*, Binding*> byWidget_;
    QSize designSize_;
};

} // namespace tessarel::ui
