#pragma once
// A window as a presentation model: its properties and its controls as data.
#include "form/Control.h"
#include "form/Grid.h"
#include "form/Timer.h"
#include "form/Tree.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessarel::form {

enum class ModalResult { None, OK, Cancel };

enum class Border {
    Fixed,     // single fixed border, system menu only
    Sizeable,  // resizable
    SizeableHeight, // only the height can change; the client width stays
    None,      // no border and no title bar; fixed size
};

class Form {
public:
    explicit Form(std::string name) : name_(std::move(name)) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return name_; }

    std::string caption;
    int clientWidth = 400;
    int clientHeight = 300;
    Border border = Border::Fixed;
    bool centered = true;
    // Where the window opens, in the client coordinates of the window that
    // opens it; moved left and up as far as needed to stay inside that
    // window's client area. Takes precedence over `centered`.
    std::optional<Point> position;
    // Set by the user-interface layer before a mouse handler runs: where the
    // mouse was, in this window's client coordinates.
    Point mousePosition;
    static constexpr const char* Default_Font_Family = "Verdana";
    static constexpr int Default_Font_Size_Px = 11;
    std::string fontFamily = Default_Font_Family;
    int fontSizePx = Default_Font_Size_Px;
    std::optional<Rgb> color;
    // Set by a handler to close the window: OK or Cancel for a modal
    // window, any value other than None for the main window.
    ModalResult modalResult = ModalResult::None;
    std::string focusControl; // control that receives the focus when shown
    std::string defaultButton; // button pressed by Enter; empty for none
    bool busy = false;        // the window shows the busy cursor while work is under way
    // Work the user waits for is under way: the window stays painted but
    // takes no input, and neither Escape nor the close box closes it.
    bool locked = false;
    // Set by a handler to move the focus to a control (its text selected);
    // the user-interface layer clears it once done.
    std::string focusRequest;

    // Run by the user-interface layer: before the window appears, and when
    // it closes by any means (after modalResult is final).
    std::function<void()> onShow;
    std::function<void()> onClose;
    // The form's cancel handler: Escape, the close box and the window's
    // Cancel button all run it. It may ask and keep the window open (leaving
    // modalResult None). Unset: the window closes with Cancel.
    std::function<void()> onCancel;
    // What the user-interface layer runs for Escape and the close box: the
    // cancel handler. True when the window may close.
    bool cancel();
    // Makes `handler` the cancel handler and `button` the window's Cancel button.
    void setCancel(Control& button, std::function<void()> handler);

    // A change of the model outside a handler (an answer handed over from a
    // worker thread): the user-interface layer shows the model's state again.
    void changed() const {
        if (changeListener_) changeListener_();
    }
    // Set by the user-interface layer while it shows the window; `owner`
    // names the view, so that only the view that set it removes it.
    void setChangeListener(const void* owner, std::function<void()> listener) {
        changeListenerOwner_ = owner;
        changeListener_ = std::move(listener);
    }
    void removeChangeListener(const void* owner) {
        if (owner != changeListenerOwner_) return;
        changeListenerOwner_ = nullptr;
        changeListener_ = nullptr;
    }

    // Controls in creation order; a parent is created before its children.
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    Control* find(std::string_view name) const;

    // The user chose a radio button: it is checked and the other radios of
    // its parent are cleared.
    void chooseRadio(Control& radio);

protected:
    Control& add(Kind kind, std::string name, Control* parent = nullptr);
    template <class T, class... Args> T& addOf(Args&&... args) {
        auto owned = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *owned;
        index(ref);
        controls_.push_back(std::move(owned));
        return ref;
    }
    Grid& addGrid(std::string name, Control* parent = nullptr) { return addOf<Grid>(std::move(name), parent); }
    Tree& addTree(std::string name, Control* parent = nullptr) { return addOf<Tree>(std::move(name), parent); }
    Timer& addTimer(std::string name) { return addOf<Timer>(std::move(name)); }

private:
    void index(Control& c) { byName_.emplace(c.name(), &c); }
    std::string name_;
    std::function<void()> changeListener_;
    const void* changeListenerOwner_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<std::string, Control*, std::less<>> byName_;
};

} // namespace tessarel::form
