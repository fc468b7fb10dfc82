// The settings form: exchange table, initialisation, event routing, confirmation and handlers.
#include "settingsform.h"

#include "configfiles.h"
#include "controltable.h"
#include "formpaths.h"
#include "settingsload.h"
#include "settingssave.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Control ids the handlers name.
enum : int {
    // These numbers repeat ids of kControls and kExchange. The compiler does not tie them
    // together, so a changed id has to be changed in each place.
    kIdOk = 1,
    kIdCancel = 2,
    kIdMarket = 1004,
    kIdSendMode = 1007,
    kIdHkMode = 1008,
    kIdL1Market = 1013,
    kIdProxyMode = 1020,
    kIdProxyUser = 1023,
    kIdProxyPassword = 1024,
    kIdL2ServerIp = 1027,
    kIdL2ServerPort = 1028,
    kIdL2PushPort = 1029,
    kIdL2User = 1030,
    kIdL2Password = 1031,
    kIdDataPath = 1038,
    kIdBrowseDataPath = 1039,
    kIdProtocol = 1040,
    kIdL2Market = 1054,
    // Starts hidden through its flag in kControls; onL2MarketChanged shows it for Shenzhen.
    kIdSelectDriver = 1061,
    kIdMsgPopUp = 1063,
    kIdMsgLimit = 1064,
};

// Also shown when a number box holds text that cannot be encoded, because exchange tests both
// failures in one condition.
const char* const kNotAnInteger = "请键入一个整数。";
const char* const kNotEncodable = "输入的文字含有无法保存的字符，请修改。";
const char* const kSaved = "保存设定成功!";
// Covers any nonzero status, so some of the files may have been written all the same.
const char* const kNotSaved = "保存设定失败!";
const char* const kRovexUnreadable = "打开rovex.ini文件错误";
const char* const kFolderTitle = "请选择一个文件夹：";

// Decides which member pointer of an entry is used and which surface calls move the value.
enum class ExchangeKind { Text, Check, Selector, Integer };

using F = SettingsFields;
using TextField = std::string SettingsFields::*;
using NumberField = int32_t SettingsFields::*;

// Exactly one of the two member pointers is set, and kind tells which. Using the null one is
// undefined behaviour, so rows are built with text() and number().
struct ExchangeEntry {
    TextField text;     // Text
    NumberField number; // Check, Selector, Integer
    int id;
    ExchangeKind kind;
};

constexpr ExchangeEntry text(TextField field, int id) {
    return {field, nullptr, id, ExchangeKind::Text};
}
// kind must not be Text here: exchange would then go through the null text pointer.
constexpr ExchangeEntry number(NumberField field, int id, ExchangeKind kind) {
    return {nullptr, field, id, kind};
}
constexpr ExchangeKind kCheck = ExchangeKind::Check;
constexpr ExchangeKind kSelector = ExchangeKind::Selector;
constexpr ExchangeKind kInteger = ExchangeKind::Integer;

// The whole field set in exchange order; a refused control stops the exchange, so the order
// decides which fields a refusal keeps.
const ExchangeEntry kExchange[] = {
    text(&F::startTime, 1002),
    text(&F::endTime, 1003),
    number(&F::enableDay, 1000, kCheck),
    number(&F::enableMin, 1001, kCheck),
    number(&F::enableHk, 1005, kCheck),
    number(&F::enableTbzr, 1006, kCheck),
    text(&F::hkDelay, 1009),
    text(&F::recordsOnce, 1010),
    text(&F::backupDays, 1011),
    text(&F::l1ServerIp, 1014),
    number(&F::l1Enable, 1015, kCheck),
    text(&F::l1ServerPort, 1016),
    text(&F::l1PushPort, 1017),
    text(&F::l1User, 1018),
    text(&F::l1Password, 1019),
    text(&F::proxyIp, 1021),
    text(&F::proxyPort, 1022),
    text(&F::proxyUser, 1023),
    text(&F::proxyPassword, 1024),
    text(&F::l2ServerIp, 1027),
    text(&F::l2ServerPort, 1028),
    text(&F::l2PushPort, 1029),
    text(&F::l2User, 1030),
    text(&F::l2Password, 1031),
    text(&F::servicePort, 1033),
    text(&F::dataUnitCount, 1034),
    text(&F::comUnitCount, 1035),
    text(&F::maxConnect, 1036),
    text(&F::marketCount, 1041),
    text(&F::dataPath, 1038),
    number(&F::marketIndex, 1004, kSelector),
    number(&F::sendMode, 1007, kSelector),
    number(&F::protocol, 1040, kSelector),
    number(&F::proxyMode, 1020, kSelector),
    number(&F::l1Market, 1013, kSelector),
    number(&F::hkMode, 1008, kSelector),
    number(&F::enableShort, 1048, kCheck),
    text(&F::keep1MinDays, 1049),
    text(&F::networkNumber, 1050),
    text(&F::nodeAddress, 1051),
    text(&F::gatewaySocket, 1052),
    number(&F::enableWriteHisWave, 1012, kCheck),
    number(&F::l2Market, 1054, kSelector),
    number(&F::l2Enable, 1055, kCheck),
    text(&F::fiveMinData, 1062),
    number(&F::msgPopUp, 1063, kCheck),
    number(&F::msgLimit, 1064, kInteger),
    number(&F::keepInfoDays, 1065, kInteger),
    number(&F::enableMktdt, 1066, kCheck),
};

// Events with a handler; a null handler is the cancel command.
struct Route {
    FormEvent event;
    int id;
    void (SettingsForm::*handler)();
};

// Each pair of event and id occurs once, so row order has no effect. Check boxes other than 1063
// have no row; their state is picked up by the next exchange to the fields.
const Route kRoutes[] = {
    {FormEvent::SelectionChanged, kIdMarket, &SettingsForm::onMarketChanged},
    {FormEvent::SelectionChanged, kIdL1Market, &SettingsForm::onL1MarketChanged},
    {FormEvent::SelectionChanged, kIdL2Market, &SettingsForm::onL2MarketChanged},
    {FormEvent::SelectionChanged, kIdSendMode, &SettingsForm::onSendModeChanged},
    {FormEvent::SelectionChanged, kIdHkMode, &SettingsForm::onHkModeChanged},
    {FormEvent::SelectionChanged, kIdProxyMode, &SettingsForm::onProxyModeChanged},
    {FormEvent::SelectionChanged, kIdProtocol, &SettingsForm::onProtocolChanged},
    {FormEvent::Clicked, kIdMsgPopUp, &SettingsForm::onMsgPopUpClicked},
    {FormEvent::Clicked, kIdBrowseDataPath, &SettingsForm::onBrowseDataPath},
    {FormEvent::Clicked, kIdSelectDriver, &SettingsForm::onSelectDriver},
    {FormEvent::Clicked, kIdOk, &SettingsForm::onOK},
    {FormEvent::Clicked, kIdCancel, nullptr},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
// A plain range test does not depend on the locale and accepts GBK bytes with negative char values
// without trouble.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Cuts, trims, takes the sign, then adds up digits in 64 bits. value is assigned only at the very
// end, which is what keeps it unchanged on refusal. " -12 " gives -12 and "007" gives 7; "1 2" and
// "12a" are refused.
bool parseInteger(const std::string& whole, int32_t& value) {
    // The cut comes before trimming, so leading blanks use up the limit: 31 blanks followed by 5
    // leave nothing to parse.
    const std::string text = whole.substr(0, 31);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    std::size_t i = begin;
    // The range may be empty after trimming, so i < end is tested before the character is read.
    const bool negative = i < end && text[i] == '-';
    if (i < end && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Refuses empty text, blanks alone and a bare sign. Past this point text[begin] exists, which
    // the zero test below relies on.
    if (i == end)
        return false;
    int64_t magnitude = 0;
    for (; i < end; ++i) {
        if (!isDigit(text[i]))
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // The bound is one above INT32_MAX to let the digits of -2147483648 through. Testing after
        // each digit keeps the sum at 21474836489 or less, far from overflowing 64 bits.
        if (magnitude > int64_t{INT32_MAX} + 1)
            return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    // Refuses 2147483648 without a minus sign, and a zero with a sign: "0" and "00" pass, "-0" and
    // "+0" do not.
    if (result > INT32_MAX || (result == 0 && text[begin] != '0'))
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

// programDir is declared before m_surface and so is initialised first; that is why it reads the
// parameter and not the member. The form keeps only a reference, so the surface must outlive it.
SettingsForm::SettingsForm(ControlSurface& surface)
    : programDir(programDirOf(surface.programFilePath())), m_surface(surface) {}

// Walks kExchange once in either direction. ToControls has no refusal and returns true. ToFields
// does not roll back: if 1064 is refused, the entries before it are already stored, while
// keepInfoDays and enableMktdt keep their earlier values.
bool SettingsForm::exchange(ExchangeDirection direction) {
    // Relative configuration file names resolve against the program directory, whatever a
    // picker or the start-up made current.
    m_surface.setCurrentDirectory(programDir);
    for (const ExchangeEntry& entry : kExchange) {
        if (direction == ExchangeDirection::ToControls) {
            switch (entry.kind) {
            case ExchangeKind::Text:
                m_surface.setText(entry.id, fields.*entry.text);
                break;
            case ExchangeKind::Check: {
                // Bound by reference so that the correction reaches the field as well: a loaded 7
                // is shown and kept as 0.
                int32_t& flag = fields.*entry.number;
                // 2 is let through to the control, although reading it back gives 1.
                if (flag < 0 || flag > 2)
                    flag = 0;
                m_surface.setCheck(entry.id, flag);
                break;
            }
            case ExchangeKind::Selector:
                m_surface.setSelection(entry.id, fields.*entry.number);
                break;
            case ExchangeKind::Integer:
                m_surface.setText(entry.id, std::to_string(fields.*entry.number));
                break;
            }
            // Skips the second switch, which therefore handles ToFields alone.
            continue;
        }
        switch (entry.kind) {
        case ExchangeKind::Text: {
            // Read into a local first, so a failed getText cannot disturb the stored field.
            std::string value;
            if (!m_surface.getText(entry.id, value)) {
                // Never stored as "?": the operator must change the text first.
                m_surface.messageBox(kNotEncodable);
                // The refusal ends the loop, so one pass reports one problem and leaves the focus
                // on it.
                m_surface.focusControl(entry.id);
                return false;
            }
            fields.*entry.text = value;
            break;
        }
        case ExchangeKind::Check:
            fields.*entry.number = m_surface.getCheck(entry.id) != 0 ? 1 : 0;
            break;
        case ExchangeKind::Selector:
            fields.*entry.number = m_surface.getSelection(entry.id);
            break;
        case ExchangeKind::Integer: {
            std::string value;
            int32_t number = 0;
            // parseInteger runs only after getText has succeeded.
            if (!m_surface.getText(entry.id, value) || !parseInteger(value, number)) {
                m_surface.messageBox(kNotAnInteger);
                m_surface.focusControl(entry.id);
                return false;
            }
            fields.*entry.number = number;
            break;
        }
        }
    }
    return true;
}

// The order matters. The first exchange shows the initial fields while the selectors are still
// empty; their lists are filled next, and the exchange inside loadSettings then selects among
// entries that exist.
bool SettingsForm::onInitDialog() {
    exchange(ExchangeDirection::ToControls);
    for (const SelectorDef& selector : kSelectors) {
        m_surface.resetList(selector.id);
        // Entries go in by index, so a list position equals the number kept in the field.
        for (int i = 0; i < selector.count; ++i)
            m_surface.addListEntry(selector.id, selector.entries[i]);
    }
    for (const ControlDef& control : kControls) {
        // Flags are bits, hence the mask. The rows that carry this one are 1038 and 1041.
        if (control.flags & kControlReadOnly)
            m_surface.setReadOnly(control.id, true);
    }
    loadSettings();
    return true;
}

// Looks for the row matching both event and id, and runs its handler on this form. An event
// without a row is ignored and the form stays.
FormResult SettingsForm::dispatch(FormEvent event, int id) {
    for (const Route& route : kRoutes) {
        if (route.event != event || route.id != id)
            continue;
        // Has to precede the call, as calling through a null member pointer is undefined. Closing
        // saves nothing and skips the exchange.
        if (!route.handler)
            return FormResult::Close;
        (this->*route.handler)();
        // Holds for the confirm command too, whether or not saving worked.
        return FormResult::Stay;
    }
    return FormResult::Stay;
}

bool SettingsForm::onSysCommand(int id) {
    // Windows uses the low four bits of a system command id internally, so they are masked off:
    // 0x1F becomes 0x10 and matches, 0x20 does not.
    if ((id & ~0xF) != kAboutCommandId)
        return false;
    m_surface.showAbout();
    return true;
}

void SettingsForm::onOK() {
    // A refused control stops the confirmation: saving now would store the fields of that control
    // and of every control after it with their earlier values, drop what the operator typed there
    // and still report success. The refusal has been shown and the control has the focus; nothing
    // is written, and the operator corrects it and confirms again.
    if (!exchange(ExchangeDirection::ToFields))
        return;
    // The save runs while the argument is evaluated, so this box follows any warning raised during
    // the pass.
    m_surface.messageBox(saveSettings() == 0 ? kSaved : kNotSaved);
}

int SettingsForm::loadSettings() {
    const LoadReport report = loadSettingsFiles(fields);
    // If rovex.ini was not opened, 1064 stays enabled or disabled as it was.
    if (report.rovexOpened)
        m_surface.setEnabled(kIdMsgLimit, fields.msgPopUp != 0);
    exchange(ExchangeDirection::ToControls);
    return 0;
}

int SettingsForm::saveSettings() {
    // The MKTDT warning comes while rovex.ini is still unwritten, as the pass reaches it.
    const int status =
        saveSettingsFiles(fields, [this](const std::string& text) { m_surface.messageBox(text); });
    // Runs whatever the status is, so the controls show the fields after a failed save as well.
    exchange(ExchangeDirection::ToControls);
    return status;
}

// Reads the chosen market's values into the fields and remembers the new index only if that
// worked. The index and the values have to change together, because a save writes the values to
// the remembered market.
void SettingsForm::onMarketChanged() {
    const int market = m_surface.getSelection(kIdMarket);
    const MarketRead read = readMarket(MarketGroup::OpenClose, market, fields);
    if (read == MarketRead::Unreadable) {
        m_surface.messageBox(kRovexUnreadable);
        // Show the market whose values the fields still hold, which is the one a save writes.
        m_surface.setSelection(kIdMarket, fields.marketIndex);
        // Leaves without an exchange, so the other controls are not touched.
        return;
    }
    // For any other result marketIndex stays, and the exchange below moves the selector back to
    // it.
    if (read == MarketRead::Read)
        fields.marketIndex = market;
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onL1MarketChanged() {
    const int market = m_surface.getSelection(kIdL1Market);
    // On failure no message appears; the exchange puts the selector back to the remembered
    // l1Market.
    if (readMarket(MarketGroup::Level1, market, fields) == MarketRead::Read)
        fields.l1Market = market;
    exchange(ExchangeDirection::ToControls);
}

// Besides reading the market, this switches the group's layout between data source and driver.
// Button and labels change only after a successful read, so they stay in step with l2Market.
void SettingsForm::onL2MarketChanged() {
    const int market = m_surface.getSelection(kIdL2Market);
    if (readMarket(MarketGroup::Level2, market, fields) == MarketRead::Read) {
        // Index 1 is the second entry of kMarkets2.
        const bool shenzhen = market == 1;
        m_surface.setVisible(kIdSelectDriver, shenzhen);
        // Addresses the static labels 1056 to 1058, not the edits beside them.
        for (const Level2LabelDef& label : kLevel2Labels)
            m_surface.setText(label.id, shenzhen ? label.shenzhen : label.shanghai);
        fields.l2Market = market;
    }
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onSendModeChanged() {
    // Changes memory only; the mode reaches the files at the next save.
    fields.sendMode = m_surface.getSelection(kIdSendMode);
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onHkModeChanged() {
    fields.hkMode = m_surface.getSelection(kIdHkMode);
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onProtocolChanged() {
    fields.protocol = m_surface.getSelection(kIdProtocol);
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onProxyModeChanged() {
    fields.proxyMode = m_surface.getSelection(kIdProxyMode);
    // Every proxy mode keeps the credentials editable.
    m_surface.setEnabled(kIdProxyUser, true);
    m_surface.setEnabled(kIdProxyPassword, true);
    exchange(ExchangeDirection::ToControls);
}

// The result of the first exchange is not needed: 1063 comes before 1064 and 1065 in kExchange, so
// msgPopUp is already taken when one of those number boxes is refused.
void SettingsForm::onMsgPopUpClicked() {
    // Take what was typed first, so the closing exchange shows it again; a refused number box
    // gets its earlier value back.
    exchange(ExchangeDirection::ToFields);
    m_surface.setEnabled(kIdMsgLimit, fields.msgPopUp != 0);
    exchange(ExchangeDirection::ToControls);
}

void SettingsForm::onBrowseDataPath() {
    std::string path;
    const bool chosen = m_surface.browseFolder(kFolderTitle, path);
    // The handlers open rovex.ini by its bare name before their next exchange.
    m_surface.setCurrentDirectory(programDir);
    if (!chosen)
        return;
    // Edit 1038 is read-only, so the operator changes the path through this picker. A cancelled
    // picker leaves field and edit alone.
    fields.dataPath = path;
    m_surface.setText(kIdDataPath, fields.dataPath);
}

// Stores the chosen driver's path in l2ServerIp, the field whose label reads 驱动路径 for Shenzhen,
// then refreshes the group from the driver's settings. Nothing is saved until the operator
// confirms.
void SettingsForm::onSelectDriver() {
    const std::vector<FileFilter> filters = {{"DLL File (*.dll)", "*.dll"},
                                             {"All Files (*.*)", "*.*"}};
    const std::string pickerDir = programDirOf(m_surface.programFilePath());
    std::string file;
    const bool chosen = m_surface.openFile(filters, pickerDir, file);
    // The dialog may have moved the current directory; the driver file is opened relative to it.
    m_surface.setCurrentDirectory(programDir);
    if (!chosen)
        return;
    // Must be set before the next call, which receives it as the driver to read.
    fields.l2ServerIp = driverPathFor(pickerDir, file);
    readDriverCommunication(fields.l2ServerIp, fields);
    // Only the Level-2 edits: whatever was typed elsewhere stays.
    const std::pair<int, const std::string*> edits[] = {
        {kIdL2ServerIp, &fields.l2ServerIp}, {kIdL2ServerPort, &fields.l2ServerPort},
        {kIdL2PushPort, &fields.l2PushPort}, {kIdL2User, &fields.l2User},
        {kIdL2Password, &fields.l2Password},
    };
    // The pairs hold pointers into fields, so this shows the values as they are after the driver
    // settings were read.
    for (const auto& edit : edits)
        m_surface.setText(edit.first, *edit.second);
}
