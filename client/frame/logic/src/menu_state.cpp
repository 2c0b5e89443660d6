// Grey menu entries and tool-bar button states by the kind of the active
// child.
#include "frame/commands.h"

#include <algorithm>
#include <initializer_list>

namespace frame {

namespace {

// The index doubles as the bit number in GreyMarks: 4050 is bit 0 and 4550 is bit 31. The 32
// entries fill the word completely, so a longer table needs a wider type, and reordering it
// changes the meaning of stored bits.
int slot(uint16_t id) {
    for (size_t i = 0; i < MenuGreyTable.size(); ++i)
        if (MenuGreyTable[i] == id) return static_cast<int>(i);
    return -1;
}

GreyMarks marks(std::initializer_list<uint16_t> ids) {
    GreyMarks m;
    for (uint16_t id : ids)
        m.grey(id);
    return m;
}

// Every button off except those named; Anslut by the connect setting.
ButtonStates only(std::initializer_list<uint16_t> on, bool connect) {
    ButtonStates b;
    // Sets all ten buttons explicitly, so none is left unset. Connect is written after the loop
    // because its state comes from the setting; naming it in the list would have no effect.
    for (const ToolButton& t : ToolButtons())
        b.set(t.id, std::find(on.begin(), on.end(), t.id) != on.end());
    b.set(ButtonConnect, connect);
    return b;
}

} // namespace

void GreyMarks::grey(uint16_t id) {
    const int i = slot(id);
    // An id outside the table is dropped silently, so a mistyped number in a marks list simply
    // greys nothing. The unsigned 1 is needed for bit 31.
    if (i >= 0) bits |= 1u << i;
}

bool GreyMarks::greyed(uint16_t id) const {
    const int i = slot(id);
    // The index test must come first, as shifting by -1 is undefined.
    return i >= 0 && (bits >> i & 1u);
}

std::vector<uint16_t> GreyMarks::greyedIds() const {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < MenuGreyTable.size(); ++i)
        if (bits >> i & 1u) out.push_back(MenuGreyTable[i]);
    return out;
}

// Order matters, since ButtonStates uses id - 3501 as index. The text control must be read from
// the entry and not computed: 3505 has 3516 but 3506 has 3515.
const std::array<ToolButton, 10>& ToolButtons() {
    static const std::array<ToolButton, 10> buttons = {{
        {ButtonWrite, 3511, "Skriv", CmdNewLetter},
        {ButtonPrevious, 3512, "Förra", CmdPreviousLetter},
        {ButtonNext, 3513, "Nästa", CmdNextLetter},
        {ButtonReply, 3514, "Svara", CmdReply},
        {ButtonReplyAll, 3516, "Alla", CmdReplyAll},
        {ButtonForward, 3515, "Vidare", CmdForward},
        {ButtonSaveAs, 3517, "Spara som", CmdSaveAs},
        {ButtonPrint, 3518, "Skriv ut", CmdPrint},
        {ButtonDelete, 3519, "Ta bort", CmdDelete},
        {ButtonConnect, 3520, "Anslut", CmdSendAndFetch},
    }};
    return buttons;
}

MenuState MenuStateFor(uint16_t type, bool connect) {
    MenuState s;
    switch (KindOf(type)) {
    case ChildKind::None:
        s.grey = marks({4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100, 1200, 3200, 3300,
                        3400, 4450, 4500, 4400, 4550});
        s.buttons = only({ButtonWrite}, connect);
        break;
    case ChildKind::Folder:
        s.grey = marks(
            {4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 1100, 1200, 4450, 4500, 4400, 4550});
        // Deleting the folder stays possible for user folders only.
        if (type == MdiSystemFolder) s.grey.grey(3400);
        s.buttons = only({ButtonWrite}, connect);
        break;
    case ChildKind::View:
        if (type == MdiViewAnswerable) {
            s.grey = marks({4050, 1100, 3200, 3300, 3400, 4550});
            s.buttons = only({ButtonWrite, ButtonReply, ButtonReplyAll, ButtonForward, ButtonSaveAs,
                              ButtonPrint, ButtonDelete},
                             connect);
        } else {
            s.grey = marks({4050, 4200, 4210, 4250, 1100, 3200, 3300, 3400, 4550});
            s.buttons = only({ButtonWrite, ButtonSaveAs, ButtonPrint, ButtonDelete}, connect);
        }
        // only() has just given these two a state. Clearing it leaves the buttons as they are
        // until PrevNextButtons supplies the answer, which prevNextFromView announces.
        s.buttons.enabled[ButtonPrevious - ButtonWrite].reset();
        s.buttons.enabled[ButtonNext - ButtonWrite].reset();
        s.prevNextFromView = true;
        break;
    case ChildKind::Write:
        // Write windows keep 1100, 1200 and 4550, and are the one kind that greys 2350.
        s.grey = marks({4050, 4150, 4200, 4210, 4250, 4300, 4350, 1050, 2350, 3200, 3300, 3400,
                        4450, 4500, 4400});
        s.buttons = only({ButtonWrite, ButtonPrint}, connect);
        break;
    }
    return s;
}

MenuState FolderSelectionState(uint16_t type, int32_t folder) {
    MenuState s;
    if (KindOf(type) != ChildKind::Folder) {
        s.changes = false;
        return s;
    }
    // The number counts for system folders only. In folder 3 or 5 the reply and forward commands
    // go grey and their buttons go off.
    const bool outgoing = type == MdiSystemFolder && (folder == 3 || folder == 5);
    s.grey = marks({4550, 1100});
    if (type == MdiSystemFolder) s.grey.grey(3400);
    if (outgoing)
        for (uint16_t id : {4200, 4210, 4250})
            s.grey.grey(id);
    // Write and Connect are not set here and so keep their present state.
    s.buttons.set(ButtonPrevious, false);
    s.buttons.set(ButtonNext, false);
    for (uint16_t id : {ButtonReply, ButtonReplyAll, ButtonForward})
        s.buttons.set(id, !outgoing);
    for (uint16_t id : {ButtonSaveAs, ButtonPrint, ButtonDelete})
        s.buttons.set(id, true);
    return s;
}

// The checks run in order of precedence: a missing view record turns both off, a missing folder
// window changes nothing, then the ends of the list count before the selection.
std::optional<std::pair<bool, bool>> PrevNextButtons(const ViewPosition& p) {
    if (!p.hasViewRecord) return std::make_pair(false, false);
    if (!p.folderWindowExists) return std::nullopt;
    if (p.index == 0) return std::make_pair(false, true);
    if (p.index >= p.rowCount - 1) return std::make_pair(true, false);
    // With several rows selected, the first and last of them act as the ends: for {3, 5, 8}, row 3
    // gives only next, row 8 only previous and row 5 both. This relies on ascending order, and the
    // size test keeps front and back off an empty list.
    if (p.selectedRows.size() > 1) {
        if (p.index == p.selectedRows.front()) return std::make_pair(false, true);
        if (p.index == p.selectedRows.back()) return std::make_pair(true, false);
    }
    return std::make_pair(true, true);
}

namespace {

// The item of a flag pair: checked when some row has it and none can get
// it, enabled when some row can get it (or has it only).
MailboxItem item(bool some, bool can) {
    MailboxItem i;
    // Rows that can still get the flag win over rows that have it, so a mixed selection shows an
    // unchecked item.
    if (can)
        i.enabled = true;
    else if (some)
        i.enabled = i.checked = true;
    return i;
}

} // namespace

MailboxItems MailboxMenuState(int32_t folder, const std::vector<uint32_t>& rowFlags) {
    MailboxItems out;
    const bool received = folder == 2 || folder == 4 || folder == 7 || folder == 14;
    const bool outgoing = folder == 3 || folder == 5;
    if ((!received && !outgoing) || rowFlags.empty()) return out;
    // OR tells whether some row has a bit, not whether all do. In folder 2, rows with 16 and 8
    // give 24: markForFetch is enabled but unchecked, whereas 16 alone would also check it.
    uint32_t all = 0;
    for (uint32_t f : rowFlags)
        all |= f;
    if (received)
        out.markForFetch = item(all & RowMarkedForFetch, all & RowCanFetch);
    else
        out.readyToSend = item(all & RowOnSendList, all & RowCanSend);
    return out;
}

} // namespace frame
