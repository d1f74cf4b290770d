// The window's controls as data: name, kind, container, position and size in twips, text, style.
#include "protocol/protocol.h"
#include "ui/click_label.h"
#include "ui/frame_box.h"
#include "ui/frame_text_box.h"
#include "ui/frm_main.h"
#include "ui/port_list.h"
#include "ui/slanted_line.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <optional>

namespace tlx {
namespace {

// Selects the widget createControl makes for a row. buildControls looks at the kind again when
// sizing, as links and labels are fitted to their content.
enum class Kind {
    Frame,
    Picture,
    Area,
    Label,
    Link,
    Text,
    MultiLine,
    Button,
    Combo,
    PortCombo,
    Image,
    Line
};

// Bits that a row combines with |, so Centred | ReadingBox is 1 + 16 = 17. Centred has an effect
// on labels and single-line text boxes, and the two colours on labels and links. The four bits
// from ReadingBox to LinkCaption and LinkFont after them each stand for a whole font, so a row
// should carry at most one of those.
enum Style : unsigned {
    Plain = 0,
    Centred = 1U << 0,
    Hidden = 1U << 1,
    Red = 1U << 2,
    Blue = 1U << 3,
    ReadingBox = 1U << 4,   // 宋体 21.75 pt
    ReadingLabel = 1U << 5, // Perpetua Titling MT 18 pt, weight 300
    PollButton = 1U << 6,   // 宋体 14.25 pt bold
    LinkCaption = 1U << 7,  // 宋体 12 pt
    LinkFont = 1U << 8,     // MS Sans Serif 12 pt underlined
};

// One row of the table. Positions count from the parent's corner, and a parent must be named by an
// earlier row. Texts are UTF-8, and a null tooltip means that none is set.
struct ControlSpec {
    const char* name;
    Kind kind;
    const char* parent; // nullptr: the window itself
    int left, top, width, height;
    const char* text;
    unsigned style;
    const char* tooltip;
};

// Shared by the three images that lie over one another in Picture2, so the tip reads the same
// whichever is in front.
constexpr const char* discTip = "数据采集通讯状态指示";

// Declared order is stacking order: later siblings lie above earlier ones.
const ControlSpec layoutTable[] = {
    {"Frame10", Kind::Frame, nullptr, 120, 120, 6135, 855, "MODBUS设置", Plain, nullptr},
    {"Label8(0)", Kind::Label, "Frame10", 120, 360, 855, 255, "设备地址", Plain, nullptr},
    {"txtStationID", Kind::Text, "Frame10", 960, 360, 495, 270, "2", Centred, nullptr},
    {"Label8(3)", Kind::Label, "Frame10", 1800, 360, 615, 255, "功能码", Plain, nullptr},
    {"txtFunID", Kind::Text, "Frame10", 2400, 360, 495, 270, "3", Centred, nullptr},
    {"Label8(1)", Kind::Label, "Frame10", 3120, 360, 855, 255, "超始地址", Plain, nullptr},
    {"txtStartID", Kind::Text, "Frame10", 3960, 360, 495, 270, "0", Centred, nullptr},
    {"Label8(2)", Kind::Label, "Frame10", 4680, 360, 735, 255, "数据长度", Plain, nullptr},
    {"txtDataLength", Kind::Text, "Frame10", 5400, 360, 495, 270, "3", Centred, nullptr},

    {"PictureShow", Kind::Picture, nullptr, 120, 1080, 6135, 5055, "", Plain, nullptr},
    {"lblDanWei(1)", Kind::Label, "PictureShow", 360, 1080, 1575, 495, "温     度", ReadingLabel,
     nullptr},
    {"txtValue(0)", Kind::Text, "PictureShow", 2040, 1080, 2535, 555, "0", Centred | ReadingBox,
     nullptr},
    {"lblDanWei(3)", Kind::Label, "PictureShow", 4680, 1080, 495, 495, "℃", ReadingLabel | Red,
     nullptr},
    {"lblDanWei(5)", Kind::Label, "PictureShow", 360, 2550, 1575, 495, "湿     度", ReadingLabel,
     nullptr},
    {"txtValue(1)", Kind::Text, "PictureShow", 2040, 2520, 2535, 555, "0", Centred | ReadingBox,
     nullptr},
    {"lblDanWei(10)", Kind::Label, "PictureShow", 4680, 2520, 855, 495, "%Rh", ReadingLabel | Red,
     nullptr},
    {"lblDanWei(9)", Kind::Label, "PictureShow", 360, 4320, 1575, 495, "光照度",
     ReadingLabel | Hidden, nullptr},
    {"txtValue(2)", Kind::Text, "PictureShow", 2040, 4320, 2535, 555, "0",
     Centred | ReadingBox | Hidden, nullptr},
    {"lblDanWei(8)", Kind::Label, "PictureShow", 4680, 4320, 855, 495, "LUX",
     ReadingLabel | Red | Hidden, nullptr},
    {"lblDanWei(12)", Kind::Label, "PictureShow", 120, 4920, 1575, 495, "土壤温度", ReadingLabel,
     nullptr},
    {"txtValue(5)", Kind::Text, "PictureShow", 1920, 5160, 2535, 555, "0", Centred | ReadingBox,
     nullptr},
    {"lblDanWei(11)", Kind::Label, "PictureShow", 4560, 5040, 855, 495, "℃", ReadingLabel | Red,
     nullptr},
    {"lblDanWei(4)", Kind::Label, "PictureShow", 6240, 6000, 495, 495, "", ReadingLabel | Red,
     nullptr},

    {"Frame11", Kind::Frame, nullptr, 120, 6240, 6135, 1335, "数据查询操作", Plain, nullptr},
    {"Label8(4)", Kind::Label, "Frame11", 240, 240, 1215, 255, "定时时长(ms)", Plain, nullptr},
    {"txtTimerSet", Kind::Text, "Frame11", 360, 600, 615, 270, "1000", Plain, nullptr},
    {"comDoOnce", Kind::Button, "Frame11", 1680, 360, 1080, 600, "单次", PollButton, nullptr},
    {"cmdOneM", Kind::Button, "Frame11", 2880, 360, 1080, 600, "循环", PollButton, nullptr},
    {"cmdStopOnce", Kind::Button, "Frame11", 4080, 360, 960, 600, "停止", PollButton, nullptr},

    {"Frame5", Kind::Frame, nullptr, 6360, 120, 4300, 900, "串口设置", Plain, nullptr},
    {"Label3", Kind::Label, "Frame5", 120, 240, 615, 255, "串口号", Plain, nullptr},
    {"Combo1", Kind::PortCombo, "Frame5", 720, 240, 1095, 300, "COM4", Plain, nullptr},
    {"Label5(2)", Kind::Label, "Frame5", 120, 600, 615, 255, "波特率", Plain, nullptr},
    {"Combo2", Kind::Combo, "Frame5", 720, 600, 1095, 300, "19200", Plain, nullptr},
    {"cmdCom", Kind::Button, "Frame5", 2640, 240, 975, 495, "保存设置", Plain, nullptr},

    {"Frame6", Kind::Frame, nullptr, 6360, 1080, 4335, 615, "运行状态", Plain, nullptr},
    {"Picture2", Kind::Area, "Frame6", 120, 240, 900, 255, "", Plain, nullptr},
    {"imgConnected", Kind::Image, "Picture2", 360, 0, 240, 240, "", Plain, discTip},
    {"ImgYellow", Kind::Image, "Picture2", 360, 0, 240, 240, "", Plain, discTip},
    {"imgNotConnected", Kind::Image, "Picture2", 360, 0, 225, 240, "", Plain, discTip},
    {"lblErrCounter", Kind::Label, "Frame6", 1320, 240, 855, 255, "0", Centred, "误码率"},
    {"Line1", Kind::Line, "Frame6", 2160, 240, 240, 240, "", Plain, nullptr},
    {"lblCounter", Kind::Label, "Frame6", 2640, 240, 855, 255, "0", Centred, "测试统计"},

    {"Frame3", Kind::Frame, nullptr, 6360, 1800, 4335, 3375, "传感器校正参数", Plain, nullptr},
    {"lblsetValue(7)", Kind::Label, "Frame3", 240, 360, 855, 255, "温度偏移", Plain, nullptr},
    {"txtsetValue(0)", Kind::Text, "Frame3", 1320, 360, 975, 270, "0.00", Centred, nullptr},
    {"cmdREADS(0)", Kind::Button, "Frame3", 2520, 360, 600, 300, "读出", Plain, nullptr},
    {"cmdSet(0)", Kind::Button, "Frame3", 3240, 360, 600, 300, "设置", Plain, nullptr},
    {"Label2(8)", Kind::Label, "Frame3", 240, 720, 1935, 255, "值-2000-2000，默认为0", Blue,
     nullptr},
    {"lblsetValue(8)", Kind::Label, "Frame3", 240, 1080, 855, 255, "湿度偏移", Plain, nullptr},
    {"txtsetValue(1)", Kind::Text, "Frame3", 1320, 1080, 975, 270, "0.00", Centred, nullptr},
    {"cmdREADS(1)", Kind::Button, "Frame3", 2520, 1080, 600, 300, "读出", Plain, nullptr},
    {"cmdSet(1)", Kind::Button, "Frame3", 3240, 1080, 600, 300, "设置", Plain, nullptr},
    {"Label2(6)", Kind::Label, "Frame3", 240, 1440, 1935, 255, "值-2000-2000，默认为0", Blue,
     nullptr},
    {"lblsetValue(10)", Kind::Label, "Frame3", 240, 1800, 1095, 255, "光照偏移", Hidden, nullptr},
    {"txtsetValue(2)", Kind::Text, "Frame3", 1320, 1800, 975, 270, "0.00", Centred | Hidden,
     nullptr},
    {"cmdREADS(2)", Kind::Button, "Frame3", 2520, 1800, 600, 300, "读出", Hidden, nullptr},
    {"cmdSet(2)", Kind::Button, "Frame3", 3240, 1800, 600, 300, "设置", Hidden, nullptr},
    {"Label2(9)", Kind::Label, "Frame3", 240, 2160, 2175, 255, "值-2000-2000，默认为0",
     Blue | Hidden, nullptr},
    {"lblsetValue(0)", Kind::Label, "Frame3", 240, 2520, 1095, 255, "光照缩放系数", Hidden,
     nullptr},
    {"txtsetValue(3)", Kind::Text, "Frame3", 1320, 2520, 975, 270, "1.0000", Centred | Hidden,
     nullptr},
    {"cmdREADS(3)", Kind::Button, "Frame3", 2520, 2520, 600, 300, "读出", Hidden, nullptr},
    {"cmdSet(3)", Kind::Button, "Frame3", 3240, 2520, 600, 300, "设置", Hidden, nullptr},
    {"Label2(0)", Kind::Label, "Frame3", 240, 2880, 2175, 255, "值-2000-2000，默认为0",
     Blue | Hidden, nullptr},
    {"cmdReadRef", Kind::Button, "Frame3", 2520, 2880, 1335, 375, "批量读参数", Plain, nullptr},

    {"Frame12", Kind::Frame, nullptr, 6360, 5280, 4335, 855, "设备地址修改操作", Plain, nullptr},
    {"Label2(7)", Kind::Label, "Frame12", 120, 360, 1695, 255, "将地址       改为", Plain, nullptr},
    {"txtSetID(0)", Kind::Text, "Frame12", 720, 360, 435, 270, "1", Centred, nullptr},
    {"txtSetID(1)", Kind::Text, "Frame12", 1680, 360, 555, 270, "1", Centred, nullptr},
    {"cmdReadAdd", Kind::Button, "Frame12", 2400, 240, 855, 375, "读地址", Plain, nullptr},
    {"cmdChangeID", Kind::Button, "Frame12", 3360, 240, 855, 375, "修改", Plain, nullptr},

    {"Frame1", Kind::Frame, nullptr, 6360, 6240, 4335, 1335, "二次开发命令观察窗口", Plain,
     nullptr},
    {"Label1(0)", Kind::Label, "Frame1", 120, 240, 855, 255, "发送命令:", Plain, nullptr},
    {"txtCommand", Kind::Text, "Frame1", 960, 240, 3255, 315, "", Plain, nullptr},
    {"Label7", Kind::Label, "Frame1", 120, 600, 855, 255, "接收命令:", Plain, nullptr},
    {"txtState", Kind::MultiLine, "Frame1", 960, 600, 3255, 615, "", Plain, nullptr},

    {"Label1(2)", Kind::Label, nullptr, 360, 7680, 3855, 255, "手册及资料下载(请点击链接)：",
     LinkCaption | Red, nullptr},
    {"lblurl", Kind::Link, nullptr, 3960, 7680, 5865, 300, "", LinkFont | Blue, nullptr},
};

// A twip is 1/1440 inch, so at 96 dots per inch 15 of them make a pixel: 855 becomes 57. Values
// that do not divide evenly are rounded, so the 4300 of Frame5 (286.67) becomes 287.
int px(int twips) {
    return qRound(twips / 15.0);
}

// The fonts controls name for themselves; the others inherit the window's.
std::optional<QFont> fontFor(unsigned style) {
    // The size is set through setPointSizeF because QFont's constructor takes whole points and
    // would lose the fraction in 21.75 or 14.25.
    const auto font = [](const char* family, qreal points) {
        QFont f(QString::fromUtf8(family));
        f.setPointSizeF(points);
        return f;
    };
    // The font bits are tested in turn and the first one set decides; a second font bit in the
    // same row would have no effect.
    if (style & ReadingBox)
        return font("宋体", 21.75);
    if (style & ReadingLabel) {
        QFont f = font("Perpetua Titling MT", 18);
        f.setWeight(QFont::Light);
        return f;
    }
    if (style & PollButton) {
        QFont f = font("宋体", 14.25);
        f.setBold(true);
        return f;
    }
    if (style & LinkCaption)
        return font("宋体", 12);
    if (style & LinkFont) {
        QFont f = font("MS Sans Serif", 12);
        f.setUnderline(true);
        return f;
    }
    // An empty result makes buildControls skip setFont, which leaves the widget following its
    // parent's font.
    return std::nullopt;
}

// Without a colour bit the palette is left untouched, so the widget goes on inheriting its
// colours. Red is tested first and wins if a row has both. The role must be the one the widget
// draws its text with, which is WindowText for labels.
void setForeground(QWidget* widget, QPalette::ColorRole role, unsigned style) {
    if (!(style & (Red | Blue)))
        return;
    QPalette palette = widget->palette();
    // Without a colour group, setColor covers the active, inactive and disabled groups alike, so
    // the text keeps its colour when the window loses focus.
    palette.setColor(role, (style & Red) ? QColor(Qt::red) : QColor(Qt::blue));
    widget->setPalette(palette);
}

// Makes the widget and hands it to its parent, which deletes it. Name, font, geometry, tooltip and
// visibility are left to buildControls. The combo boxes take neither their entries nor their
// field's text from the row: both are filled in at the end of buildControls, so changing the text
// in the table does not change what they show.
QWidget* createControl(const ControlSpec& spec, QWidget* parent) {
    const QString text = QString::fromUtf8(spec.text);
    const Qt::Alignment align = (spec.style & Centred) ? Qt::AlignCenter : Qt::AlignLeft;
    switch (spec.kind) {
    case Kind::Frame:
        // A FrameBox is still a QGroupBox, so the constructor's findChildren finds it and gives it
        // the shared frame style.
        return new FrameBox(text, parent);
    case Kind::Picture: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(2);
        return frame;
    }
    case Kind::Area:
        // A bare container. Raising a widget reorders it among its siblings alone, so the images
        // inside can change places without affecting the rest of the frame.
        return new QWidget(parent);
    case Kind::Label: {
        auto* label = new QLabel(text, parent);
        // Top alignment keeps a caption's text where it is when buildControls makes the label
        // taller.
        label->setAlignment((spec.style & Centred) ? (Qt::AlignHCenter | Qt::AlignTop)
                                                   : (Qt::AlignLeft | Qt::AlignTop));
        setForeground(label, QPalette::WindowText, spec.style);
        return label;
    }
    case Kind::Link: {
        // The address comes from the constant that lblurl_Click opens, not from the row's text, so
        // the two cannot drift apart.
        auto* label = new ClickLabel(FrmMain::ManualUrl, parent);
        label->setCursor(Qt::PointingHandCursor);
        setForeground(label, QPalette::WindowText, spec.style);
        return label;
    }
    case Kind::Text: {
        auto* edit = new QLineEdit(text, parent);
        edit->setAlignment(align | Qt::AlignVCenter);
        // A new QLineEdit has its cursor at the end of its text; at 0, a text too long for the box
        // shows its beginning.
        edit->setCursorPosition(0);
        return edit;
    }
    case Kind::MultiLine: {
        auto* edit = new FrameTextBox(text, parent);
        // Hex bytes in the monospaced face come out of shaping as the font's own glyphs and
        // advances: laying them out without it draws the same and costs less at every reply.
        QFont hex = edit->font();
        hex.setStyleStrategy(QFont::PreferNoShaping);
        // A font bit on this row would undo this, since buildControls sets a row's font after the
        // widget is made; txtState carries none.
        edit->setFont(hex);
        // FrameTextBox::showText takes its short path only under these two policies. With the bars
        // fixed, the size of the text area does not depend on the text, so a layout remembered for
        // a text still holds when the text comes back.
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return edit;
    }
    case Kind::Button:
        return new QPushButton(text, parent);
    case Kind::Combo:
    case Kind::PortCombo: {
        // The port list needs its own type for the opening signal, on which wireEvents hangs
        // refreshPortList. The baud rates never change, so a plain combo box does for them.
        auto* combo = spec.kind == Kind::PortCombo ? new PortList(parent) : new QComboBox(parent);
        // An editable box can show a text that is no choice, which the COM4 and 19200 set at the
        // end of buildControls rely on. NoInsert keeps typed text from becoming an entry.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Only a choice from the list counts. QComboBox would otherwise choose the entry that
        // matches its field's text on Return or when the field loses focus.
        combo->setCompleter(nullptr);
        // setEditable(true) must come first, as it creates the line edit; until then lineEdit() is
        // null. The null method drops all connections from the signal to the combo box, while
        // other receivers keep theirs.
        QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
        QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
        return combo;
    }
    case Kind::Image:
        return new QLabel(parent);
    case Kind::Line:
        return new SlantedLine(parent);
    }
    // buildControls uses the result unchecked, so a new Kind needs its own case above.
    return nullptr;
}

} // namespace

// Goes through the table once, from top to bottom, and enters each widget in controls_ under its
// row's name. The member pointers, the control arrays and the indicators are then taken from
// there, so nothing may use those members before this has run. It must run once only: a second
// pass would create all the widgets again.
void FrmMain::buildControls() {
    for (const ControlSpec& spec : layoutTable) {
        // A name not yet in controls_ gives null, and a widget without a parent becomes a window
        // of its own. That is why a container's row has to stand before the rows of its children.
        QWidget* parent = spec.parent ? controls_.value(QString::fromUtf8(spec.parent)) : this;
        QWidget* widget = createControl(spec, parent);
        const QString name = QString::fromUtf8(spec.name);
        widget->setObjectName(name);
        // Comes before the size checks below, as sizeHint measures with the widget's own font.
        if (const auto font = fontFor(spec.style))
            widget->setFont(*font);
        // txtValue(0) at 2040, 1080 lies at pixel 136, 72 inside PictureShow; that panel is itself
        // at 8, 72, so the box appears at 144, 144 in the window.
        widget->setGeometry(px(spec.left), px(spec.top), px(spec.width), px(spec.height));
        if (spec.tooltip)
            widget->setToolTip(QString::fromUtf8(spec.tooltip));
        // An explicit hide lasts when the window is shown, while the other children appear along
        // with their parent.
        if (spec.style & Hidden)
            widget->setVisible(false);
        // The link shrinks or grows to what its content asks for, so the area that takes clicks
        // fits the address instead of the 391 by 20 pixels in the table.
        if (spec.kind == Kind::Link)
            widget->resize(widget->sizeHint());
        // CJK fonts here have taller lines than the fonts the window was drawn with: let a
        // caption grow downwards rather than lose its lower half.
        if (spec.kind == Kind::Label && widget->sizeHint().height() > widget->height() &&
            !(spec.style & ReadingLabel))
            widget->resize(widget->width(), widget->sizeHint().height());
        controls_.insert(name, widget);
    }

    // The cast gives null for an unknown name and for a widget of another type, so both the name
    // and the kind must agree with the table's row.
    const auto edit = [this](const char* name) {
        return qobject_cast<QLineEdit*>(controls_.value(QString::fromUtf8(name)));
    };
    PictureShow = qobject_cast<QFrame*>(controls_.value(QStringLiteral("PictureShow")));
    txtStationID = edit("txtStationID");
    txtFunID = edit("txtFunID");
    txtStartID = edit("txtStartID");
    txtDataLength = edit("txtDataLength");
    txtTimerSet = edit("txtTimerSet");
    txtCommand = edit("txtCommand");
    txtState = qobject_cast<FrameTextBox*>(controls_.value(QStringLiteral("txtState")));
    Combo1 = qobject_cast<QComboBox*>(controls_.value(QStringLiteral("Combo1")));
    Combo2 = qobject_cast<QComboBox*>(controls_.value(QStringLiteral("Combo2")));
    lblErrCounter = qobject_cast<QLabel*>(controls_.value(QStringLiteral("lblErrCounter")));
    lblCounter = qobject_cast<QLabel*>(controls_.value(QStringLiteral("lblCounter")));
    // The counters change at every poll: at a fixed size a new text posts no layout request to
    // their frame, and their digits, like the hex bytes, need no shaping. Filled with the
    // window's own background, which is all their frame shows beneath them, a new text repaints
    // the counter alone rather than the window, the frame and the counter.
    for (QLabel* counter : {lblErrCounter, lblCounter}) {
        // Takes the size the loop above ended with, including any growth for a taller font. The
        // width stays at 57 pixels, and a number wider than that is cut off.
        counter->setFixedSize(counter->size());
        counter->setAutoFillBackground(true);
        QFont digits = counter->font();
        digits.setStyleStrategy(QFont::PreferNoShaping);
        counter->setFont(digits);
    }

    // Sorts the widgets with an index in their name into their arrays: txtValue(5) gives the base
    // txtValue and the index 5, while a plain name gives a negative index and is passed over.
    // QHash keeps no order, so elements arrive in any sequence. Indices may have gaps: txtValue
    // has 0, 1, 2 and 5.
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        const ArrayName array = splitArrayName(it.key());
        if (array.index < 0)
            continue;
        // Indexed labels such as Label8(0) match no branch and stay reachable through controls_
        // alone. A new array in the table needs a branch of its own here.
        if (array.base == QLatin1String("txtValue"))
            txtValue.add(array.index, qobject_cast<QLineEdit*>(it.value()));
        else if (array.base == QLatin1String("txtsetValue"))
            txtsetValue.add(array.index, qobject_cast<QLineEdit*>(it.value()));
        else if (array.base == QLatin1String("txtSetID"))
            txtSetID.add(array.index, qobject_cast<QLineEdit*>(it.value()));
        else if (array.base == QLatin1String("cmdREADS"))
            cmdREADS.add(array.index, qobject_cast<QPushButton*>(it.value()));
        else if (array.base == QLatin1String("cmdSet"))
            cmdSet.add(array.index, qobject_cast<QPushButton*>(it.value()));
    }

    // COMn stands at position n - 1, so COM4 is at 3. refreshPortList keeps the first
    // line::FixedPorts entries and rebuilds the rest, so that constant has to agree with the count
    // here.
    for (int n = 1; n <= 16; ++n)
        Combo1->addItem(QStringLiteral("COM%1").arg(n));
    // Entries follow the order of protocol::BaudRates, so the positions used by baudIndex and
    // chooseBaud are positions in that array.
    for (const int rate : protocol::BaudRates)
        Combo2->addItem(QString::number(rate));
    // Adding the first entry to an empty combo box makes it current, so the choice is taken back
    // here. Until something is chosen, portIndex and baudIndex give -1.
    Combo1->setCurrentIndex(-1);
    // Has to follow the reset of the index, which clears the field.
    Combo1->setEditText(QStringLiteral("COM4"));
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QStringLiteral("19200"));

    const auto image = [this](const char* name) {
        return qobject_cast<QLabel*>(controls_.value(QString::fromLatin1(name)));
    };
    // Added from front to back as the table stacks them: imgNotConnected is declared last of the
    // three, so it lies on top at the start.
    indicators_.add(Indicator::NotConnected, image("imgNotConnected"));
    indicators_.add(Indicator::Yellow, image("ImgYellow"));
    indicators_.add(Indicator::Connected, image("imgConnected"));

    // The old address box lies over the blanks of its sentence and takes the clicks.
    txtSetID.with(0, [](QLineEdit& box) { box.raise(); });
}

} // namespace tlx
