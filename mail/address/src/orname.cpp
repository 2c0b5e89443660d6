// The O/R-name dialog's encoding of its fields, and the fields of a
// decoded address.
#include "mail/orname.h"

#include "mail/common.h"
#include "text.h"

namespace mail {

// Converts between the separate fields of an O/R-name dialog and the single address text. Encoding
// is done here, driven by the field table, whereas decoding and normalising go through a codec of
// three functions: decode, encode and release. A successful decode fills a record that must be
// released once, after the wanted texts have been copied out of it. When decoding fails there is
// no release, and callers get the code or their own text back.
const OrCodec& UaOrCodec() {
    static const OrCodec codec{&UaOrDecode, &UaOrEncode, &UaOrFree};
    return codec;
}

// The row order is the order of the parts in the encoded address, so moving a row changes the
// output. Each DDA type must stand directly before its value, because the two are joined from
// separate rows: "DD." with "fax" and then "=" with "123" give "DD.fax=123;". The third column is
// the length each text is cut to before encoding.
const OrFieldSpec kOrFieldTable[kOrFieldCount] = {
    {OrField::Given, "G=", 16, 918},        {OrField::Initials, "I=", 5, 921},
    {OrField::Surname, "S=", 40, 915},      {OrField::Generation, "GQ=", 3, 924},
    {OrField::X121, "X121=", 15, 927},      {OrField::TerminalId, "T-ID=", 24, 930},
    {OrField::NumericId, "N-ID=", 32, 945}, {OrField::DdaType1, "DD.", 8, 949},
    {OrField::DdaValue1, "=", 128, 951},    {OrField::DdaType2, "DD.", 8, 954},
    {OrField::DdaValue2, "=", 128, 956},    {OrField::DdaType3, "DD.", 8, 959},
    {OrField::DdaValue3, "=", 128, 961},    {OrField::DdaType4, "DD.", 8, 964},
    {OrField::DdaValue4, "=", 128, 966},    {OrField::Organisation, "O=", 64, 912},
    {OrField::Unit1, "OU1=", 32, 933},      {OrField::Unit2, "OU2=", 32, 936},
    {OrField::Unit3, "OU3=", 32, 939},      {OrField::Unit4, "OU4=", 32, 942},
    {OrField::Prmd, "P=", 16, 909},         {OrField::Admd, "A=", 16, 906},
    {OrField::Country, "C=", 3, 903},       {OrField::FreeForm, "FREEFORM=", 64, 970},
};

namespace {

bool is_dda_type(OrField f) {
    return f == OrField::DdaType1 || f == OrField::DdaType2 || f == OrField::DdaType3 ||
           f == OrField::DdaType4;
}

// One switch serves both the const and the changeable structure, so the two accessors cannot drift
// apart. Text cannot be deduced from the arguments, which is why the callers name both types.
template <class Fields, class Text> Text& field_text(Fields& f, OrField field) {
    switch (field) {
    case OrField::Given:
        return f.given;
    case OrField::Initials:
        return f.initials;
    case OrField::Surname:
        return f.surname;
    case OrField::Generation:
        return f.generation;
    case OrField::X121:
        return f.x121;
    case OrField::TerminalId:
        return f.terminalId;
    case OrField::NumericId:
        return f.numericId;
    case OrField::DdaType1:
        return f.dda[0].type;
    case OrField::DdaValue1:
        return f.dda[0].value;
    case OrField::DdaType2:
        return f.dda[1].type;
    case OrField::DdaValue2:
        return f.dda[1].value;
    case OrField::DdaType3:
        return f.dda[2].type;
    case OrField::DdaValue3:
        return f.dda[2].value;
    case OrField::DdaType4:
        return f.dda[3].type;
    case OrField::DdaValue4:
        return f.dda[3].value;
    case OrField::Organisation:
        return f.organisation;
    case OrField::Unit1:
        return f.units[0];
    case OrField::Unit2:
        return f.units[1];
    case OrField::Unit3:
        return f.units[2];
    case OrField::Unit4:
        return f.units[3];
    case OrField::Prmd:
        return f.prmd;
    case OrField::Admd:
        return f.admd;
    case OrField::Country:
        return f.country;
    case OrField::FreeForm:
        // Leaves the switch for the common return, which also gives values outside the enumeration
        // a valid reference.
        break;
    }
    return f.freeForm;
}

// Slots of a decoded UaOrName shown in the fields.
struct SlotField {
    int slot;
    OrField field;
};
// The slot is the index into the component array of the decoded record. DDA pairs and the
// free-form name are kept in other members and are copied separately.
constexpr SlotField kSlotFields[] = {
    {0, OrField::Country},      {1, OrField::Admd},       {2, OrField::Prmd},
    {3, OrField::Organisation}, {4, OrField::Unit1},      {5, OrField::Unit2},
    {6, OrField::Unit3},        {7, OrField::Unit4},      {8, OrField::Generation},
    {9, OrField::Surname},      {10, OrField::Initials},  {11, OrField::Given},
    {12, OrField::TerminalId},  {13, OrField::NumericId}, {14, OrField::X121},
};

} // namespace

std::string& OrFieldText(OrNameFields& f, OrField field) {
    return field_text<OrNameFields, std::string>(f, field);
}
const std::string& OrFieldText(const OrNameFields& f, OrField field) {
    return field_text<const OrNameFields, const std::string>(f, field);
}

ErrCode EncodeOrNameFields(const OrNameFields& input, OrNameText* out, OrField* focus) {
    // Works on a cut copy, so the checks below see what will really be encoded and the caller's
    // fields stay as typed.
    OrNameFields f;
    for (const OrFieldSpec& spec : kOrFieldTable)
        OrFieldText(f, spec.field) = detail::cut(OrFieldText(input, spec.field), spec.limit);
    out->address.clear();
    out->display.clear();
    bool any = false;
    // A free-form name alone does not make an address, so it is left out of this test.
    for (const OrFieldSpec& spec : kOrFieldTable)
        if (spec.field != OrField::FreeForm && !OrFieldText(f, spec.field).empty()) any = true;
    if (!any) {
        if (focus) *focus = OrField::Given;
        return ProgErrNoAddress;
    }
    // A country is never written without an administration domain. If that is empty, a single
    // blank takes its place: country "SE" and private domain "ACME" give "P=ACME;A= ;C=SE;".
    if (!f.country.empty() && f.admd.empty()) f.admd = " ";
    for (int i = 0; i < 4; ++i) {
        // Both halves of a pair must be filled or both empty. The focus goes to the half that is
        // missing.
        if (f.dda[i].type.empty() == f.dda[i].value.empty()) continue;
        if (focus) {
            // Relies on the enumerators running type, value, type, value without gaps. For the
            // second pair, i = 1 adds 2 to DdaType1, and adding 1 more gives its value field.
            OrField type = static_cast<OrField>(static_cast<int>(OrField::DdaType1) + 2 * i);
            *focus =
                f.dda[i].type.empty() ? type : static_cast<OrField>(static_cast<int>(type) + 1);
        }
        return ProgErrEntryMissing;
    }
    for (const OrFieldSpec& spec : kOrFieldTable) {
        const std::string& text = OrFieldText(f, spec.field);
        if (text.empty()) continue;
        bool type = is_dda_type(spec.field);
        out->address += spec.keyword + text + (type ? "" : ";");
        // The enumerator order, not the table order, decides which fields are displayed: those
        // numbered below Organisation. The display keeps a blank after its last field.
        if (static_cast<int>(spec.field) < static_cast<int>(OrField::Organisation))
            out->display += text + (type ? "=" : " ");
    }
    return 0;
}

int32_t DecodeOrNameFields(const std::string& address, OrNameFields* out, const OrCodec& codec) {
    *out = OrNameFields{};
    UaOrName rec;
    int32_t rc = codec.decode(address.c_str(), &rec);
    if (rc != 0) return rc;
    // A record in plain form has no components to spread over the fields. Its whole text goes into
    // the free-form field below, unless the record carries a free-form name of its own.
    if (rec.form != UaOrPlain) {
        for (const SlotField& sf : kSlotFields)
            if (rec.component[sf.slot]) OrFieldText(*out, sf.field) = rec.component[sf.slot];
        for (int i = 0; i < 4; ++i) {
            if (rec.ddaType[i]) out->dda[i].type = rec.ddaType[i];
            if (rec.ddaValue[i]) out->dda[i].value = rec.ddaValue[i];
        }
    }
    if (rec.freeForm)
        out->freeForm = rec.freeForm;
    else if (rec.form == UaOrPlain && rec.buffer)
        out->freeForm = rec.buffer;
    // Must come after the copying above, since the record's pointers are not to be used once it is
    // released.
    codec.release(&rec);
    return 0;
}

bool NeedsFullOrForm(const std::string& address) {
    std::string up;
    for (char c : address)
        up += detail::upper(c);
    // A plain search anywhere in the text, so "Q=" also finds the generation keyword "GQ=".
    for (const char* key : {"DD.", "Q=", "X121=", "T-ID=", "OU2=", "N-ID="})
        if (up.find(key) != std::string::npos) return true;
    return false;
}

std::string NormaliseOrAddress(const std::string& address, const OrCodec& codec) {
    UaOrName rec;
    if (codec.decode(address.c_str(), &rec) != 0) return address;
    const char* text = codec.encode(&rec, UaOrSemicolon);
    // Copied before the release, because the encoded text may belong to the record. A null or
    // empty result falls back to the address as given.
    std::string normal = text && *text ? text : address;
    codec.release(&rec);
    return normal;
}

OrRowTexts OrRowTextsOf(const std::string& address, const OrCodec& codec) {
    OrRowTexts t{address, address};
    UaOrName rec;
    if (codec.decode(address.c_str(), &rec) != 0) return t;
    const char* display = codec.encode(&rec, UaOrDisplay);
    // The display text is copied before the next encode call, which could reuse the same storage.
    // Each of the two texts keeps the given address if its own encoding yields nothing.
    if (display && *display) t.display = display;
    const char* semicolons = codec.encode(&rec, UaOrSemicolon);
    if (semicolons && *semicolons) t.address = semicolons;
    codec.release(&rec);
    return t;
}

} // namespace mail
