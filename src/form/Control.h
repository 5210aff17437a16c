#pragma once
// Toolkit-free control models. A window holds its controls as data; the
// user-interface layer renders them and forwards events to the handlers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace tessarel::form {

class Form;

enum class Kind {
    Label,       // static text
    LinkLabel,   // text in the link colour; a link when clickable
    Edit,        // one-line edit box
    Memo,        // multi-line edit box
    Button,      // push button, optionally with a picture
    CheckBox,    // tick box
    ComboBox,    // drop-down list (items, item index)
    Radio,       // radio button; exclusive among the radios of one parent
    ListBox,     // list of items (items, item index)
    Shape,       // frame or line without content
    Panel,       // plain container
    Section,     // collapsible section with a heading (caption) and a body
    PageControl, // tab control; its children are TabPages
    TabPage,     // one page of a PageControl; caption is the tab text
    ScrollBox,   // container that scrolls its children vertically
    Grid,        // string grid (see Grid.h)
    Tree,        // tree with check boxes (see Tree.h)
    Timer,       // non-visual timer (see Timer.h)
    Image,       // picture: a picture file, else a symbolic picture; scaled to its bounds
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;  // 0: natural size
    int height = 0; // 0: natural size
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

struct Font {
    int sizePx = 0;             // 0: the form's font size
    bool bold = false;
    std::optional<Rgb> color;   // empty: the default text colour
    bool operator==(const Font&) const = default;
};

enum class CheckState { Unchecked, Checked, Mixed };

enum class Cursor { Default, Hand };

// Edges of the parent that a control keeps its distance to when the parent
// is resized. Left and Top: it stays; Right or Bottom too: it grows.
enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

// An entry of a control's pop-up (context) menu.
struct MenuItem {
    std::string name;
    std::string caption;
    bool enabled = true;
    std::function<void()> onClick;
};

// One control. Every kind shares this record; kinds with more state
// (grids, trees, timers) derive from it.
class Control {
public:
    Control(Form& owner, Kind kind, std::string name, Control* parent);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& owner() const { return *owner_; }
    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    Control* parent() const { return parent_; }

    std::string caption;              // label, button, tick box, section, tab text
    // "&" in a caption marks the next character as the keyboard accelerator
    // and "&&" stands for one "&", unless this is false (caption shown as is).
    bool showAccelChar = true;
    std::string hint;                 // tool tip
    std::string text;                 // edit and memo content
    std::vector<std::string> items;   // drop-down and list items
    // Lists: the text colour of each item (missing or empty: the default
    // colour); with tabColumn > 0 an item's text after its first tab is drawn
    // from that many pixels, both parts trimmed.
    std::vector<std::optional<Rgb>> itemColors;
    int tabColumn = 0;
    bool scrollToEnd = false;         // lists: the last item is kept in view
    int itemIndex = -1;               // selected item, -1 for none
    bool checked = false;             // tick box, radio button
    bool visible = true;
    bool enabled = true;
    bool readOnly = false;
    bool expanded = true;             // sections
    int activePage = 0;               // page controls: index among the TabPage children
    int maxLength = 0;                // edits: 0 for no limit
    bool password = false;            // edits: the text is shown masked
    bool upperCase = false;           // edits: letters typed or pasted become capitals
    Rect bounds;
    Font font;
    std::optional<Rgb> color;         // background / outline (shapes)
    std::string picture;              // symbolic picture name of a button or an image
    std::string pictureFile;          // images: picture file shown instead of the symbolic one
    // Labels, link labels and images: a click (or Enter or Space while it has
    // the focus) runs onClick; shown with the hand cursor, text underlined.
    bool clickable = false;
    Cursor cursor = Cursor::Default;
    bool autoSize = true;             // labels take their natural size
    unsigned anchors = AnchorLeft | AnchorTop;
    std::vector<MenuItem> popupMenu;  // shown on a right click; empty for none
    MenuItem* menuItem(std::string_view itemName);

    // Handlers. Unset handlers do nothing.
    std::function<void()> onClick;        // buttons, clickable labels and images, tick boxes, radios, list and tree clicks
    std::function<void()> onChange;       // edit text, drop-down selection, list selection
    std::function<void()> onDblClick;
    std::function<void(char32_t& key)> onKeyPress; // set key to 0 to consume it

    // Selected item text, or empty when none.
    std::string selectedItem() const;

private:
    Form* owner_;
    Kind kind_;
    std::string name_;
    Control* parent_;
};

} // namespace tessarel::form
