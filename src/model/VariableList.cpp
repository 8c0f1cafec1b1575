/*
 * Holds named entries in one collection and deletes them itself. Creating setters call Find and
 * then Create for a new name; update-only setters and reads without a default go through Require,
 * which throws on an unknown name. These operations keep the mutex for their whole sequence, and
 * it is recursive because Find locks it again. ReadSubtree passes each XML element through
 * ReadEntries, which checks it before it creates or updates an entry; WriteSubtree turns the
 * entries of one kind back into text.
 */
#include "VariableList.h"

#include "core/TextFormat.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <typeinfo>

namespace {

// Compares the exact class: an object of a class derived from CConstant would not count as a
// constant.
bool IsConstant(const CVariable& entry)
{
    return typeid(entry) == typeid(CConstant);
}

std::string Blanks(int count)
{
    return std::string(static_cast<size_t>(count), ' ');
}

}  // namespace

CVariableList::CVariableList()
{
    m_entries.SetCapacity(kCapacity);
}

CVariableList::~CVariableList()
{
    Clear();
}

// Pointers obtained from Find or GetAt, and those gathered in a level list, refer to the entries
// deleted here, so their holders must drop them before a clear.
void CVariableList::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < m_entries.count; ++i)
        delete m_entries.items[i];
    // Nulls the slots up to the capacity, not just the used ones, so that no pointer to a deleted
    // entry stays behind.
    for (int i = 0; i < m_entries.capacity; ++i)
        m_entries.items[i] = nullptr;
    m_entries.count = 0;
}

// Compares names one by one, case included. The lock ends on return, so the pointer stays usable
// only until the next Clear.
CVariable* CVariableList::Find(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < m_entries.count; ++i)
        if (m_entries.items[i]->GetName() == name)
            return m_entries.items[i];
    return nullptr;
}

int CVariableList::GetCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_entries.count;
}

CVariable* CVariableList::GetAt(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_entries.GetAt(index);
}

// Expects m_mutex to be held and Find to have returned null, which is what keeps names unique. The
// collection takes the entry before it is named; if Add throws, the entry is still this method's
// to delete. Callers replace the empty value and the root kind right away.
template <typename Entry>
CVariable* CVariableList::Create(const std::string& name)
{
    Entry* entry = new Entry();
    try {
        m_entries.Add(entry);
    } catch (...) {
        delete entry;
        throw;
    }
    entry->Set(name, "", "", kVariableRoot);
    return entry;
}

void CVariableList::SetConstant(const std::string& name, double value, const std::string& units, int32_t kind)
{
    SetConstant(name, TextFormat::FormatDouble(value), units, kind);
}

void CVariableList::SetConstant(const std::string& name, const std::string& value, const std::string& units,
                                int32_t kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A name first created as a variable is updated in place and stays one: SetConstant then
    // changes its text, and WriteSubtree still puts it among the Variables.
    CVariable* entry = Find(name);
    if (entry == nullptr)
        entry = Create<CConstant>(name);
    entry->Set(name, value, units, kind);
}

void CVariableList::SetVariable(const std::string& name, double value, const std::string& units, int32_t kind)
{
    SetVariable(name, TextFormat::FormatDouble(value), units, kind);
}

void CVariableList::SetVariable(const std::string& name, const std::string& value, const std::string& units,
                                int32_t kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CVariable* entry = Find(name);
    if (entry == nullptr)
        entry = Create<CVariable>(name);
    // The kind is replaced along with the value: a variable loaded at the root and set here as
    // kVariableRuntime drops out of what WriteSubtree writes.
    entry->Set(name, value, units, kind);
}

// The reference points into the list, so callers hold m_mutex from this call until they have
// finished with the entry. quoteName changes only the wording of the error; the numeric read asks
// for quotes.
CVariable& CVariableList::Require(const std::string& name, bool quoteName) const
{
    CVariable* entry = Find(name);
    if (entry == nullptr)
        throw ZavLogicException(quoteName ? Poco::format("DataModel - Request undefined variable/contant = '%s'", name)
                                          : Poco::format("DataModel - Request undefined variable/contant = %s", name));
    return *entry;
}

void CVariableList::SetVariableValue(const std::string& name, double value, const std::string& units)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CVariable& entry = Require(name, false);
    entry.SetDouble(value);
    entry.SetUnits(units);
}

// The unit stays as it is, so the number must be given in it: 5 stored in a variable whose unit is
// "km" means 5 km.
void CVariableList::SetVariableValue(const std::string& name, double value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Require(name, false).SetDouble(value);
}

void CVariableList::SetVariableValue(const std::string& name, const std::string& value, const std::string& units)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CVariable& entry = Require(name, false);
    entry.SetValue(value);
    entry.SetUnits(units);
}

void CVariableList::SetVariableValue(const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Require(name, false).SetValue(value);
}

std::string CVariableList::GetVariableText(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return Require(name, false).GetValue();
}

// The default stands in for an unknown name only; an existing entry with an empty text returns
// that empty text.
std::string CVariableList::GetVariableText(const std::string& name, const std::string& defaultValue) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const CVariable* entry = Find(name);
    return entry != nullptr ? entry->GetValue() : defaultValue;
}

double CVariableList::GetVariableDouble(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return Require(name, true).ToDouble();
}

// Only an unknown name yields the default; an existing variable whose text is no number still
// throws. The default is returned unconverted, so it has to be in the base unit already.
double CVariableList::GetVariableDouble(const std::string& name, double defaultValue) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const CVariable* entry = Find(name);
    return entry != nullptr ? entry->ToDouble() : defaultValue;
}

// One lock spans both lists, so lookups by other threads wait until the level has been read.
// variableTextRequired applies to Variables alone; a Constant may come without text, since false
// is passed for it.
void CVariableList::ReadSubtree(const pugi::xml_node& parent, const std::string& context, int32_t kind,
                                bool readConstants, bool variableTextRequired, CObjectCollection<CVariable>* levelList)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (readConstants) {
        pugi::xml_node constants = XmlCfg::GetChild(parent, "Constants", "", context, true);
        ReadEntries(constants, "Constant", true, false, context, kind, levelList);
    }
    pugi::xml_node variables = XmlCfg::GetChild(parent, "Variables", "", context, true);
    ReadEntries(variables, "Variable", false, variableTextRequired, context, kind, levelList);
}

// Handles the elements in document order, and a repeated name updates the same entry, so the last
// value wins. The name is read first because the context for every later error message is built
// from it.
void CVariableList::ReadEntries(const pugi::xml_node& listNode, const char* elementName, bool isConstant,
                                bool textRequired, const std::string& context, int32_t kind,
                                CObjectCollection<CVariable>* levelList)
{
    for (pugi::xml_node element : listNode.children(elementName)) {
        const std::string name = XmlCfg::GetAttribute(element, "", "Name", "", context, true, true);
        const std::string entryContext = XmlCfg::AppendAttribute(elementName, name, context);
        const std::string units = XmlCfg::GetAttribute(element, "", "Units", "", entryContext, false, false);
        const std::string value = XmlCfg::GetText(element, "", "", entryContext, textRequired);
        // Checked before the list is touched, so a refused value neither creates an entry nor
        // alters an existing one.
        RequireNumberWhereReadAsOne(element, elementName, name, value, units, entryContext);

        CVariable* entry = Find(name);
        // Constants and variables share one set of names, so a name already held by the other
        // class is an error rather than an update.
        if (entry != nullptr && IsConstant(*entry) != isConstant)
            XmlCfg::RaiseError(element.parent(), elementName, "", XmlCfg::Error,
                               isConstant ? "already defined as Variable ..." : "already defined as Constant ...",
                               entryContext);
        if (entry == nullptr)
            entry = isConstant ? Create<CConstant>(name) : Create<CVariable>(name);
        // levelList receives the same pointers that m_entries owns. The search by name keeps a
        // repeated element from being listed twice: a segment naming one variable twice lists it
        // once, with the second value.
        if (levelList != nullptr) {
            bool listed = false;
            for (int i = 0; i < levelList->count && !listed; ++i)
                listed = levelList->items[i]->GetName() == name;
            if (!listed)
                levelList->Add(entry);
        }
        // Also replaces the kind: a variable met at the root and again in a segment remains one
        // entry, which from then on has the segment's kind.
        entry->Set(name, value, units, kind);
    }
}

// Affects later reads only; entries already in the list are not checked again.
void CVariableList::SetReadAsNumber(NumberKinds kindOf)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_readAsNumber = std::move(kindOf);
}

void CVariableList::RequireNumberWhereReadAsOne(const pugi::xml_node& element, const char* elementName,
                                                const std::string& name, const std::string& value,
                                                const std::string& units, const std::string& context) const
{
    // A configuration's value that the core converts where it uses it ("7,2" would be used as 7, "0x10" as 16,
    // "nan" as no limit), or whose unit it cannot convert to the value's kind ("mph" would fail the run's start, long
    // after the load; "mm" would make a speed a length), is refused now, in the words of the configuration's other
    // numbers; a stored file's is taken as it was recorded, and every other value is a text.
    if (!m_readAsNumber || !XmlCfg::ReadsNumbersWhole())
        return;
    const std::optional<UnitKind> kind = m_readAsNumber(name);
    if (!kind)
        return;
    // Called for its check alone: the number is not used, and the entry keeps the text as typed.
    XmlCfg::ReadDouble(element, elementName, "", value, XmlCfg::Error, "", context);
    XmlCfg::RequireUnitOfKind(element, elementName, "Units", units, *kind, name, value, context);
}

// Takes no lock, so the caller must keep the list from changing meanwhile. Constants and variables
// are gathered in separate strings, which puts all constants first whatever their order in the
// list. For kVariableRuntime both elements come out empty.
std::string CVariableList::WriteSubtree(const CObjectCollection<CVariable>& list, int32_t kind, int indentBlanks)
{
    // With indentBlanks 4, the two enclosing elements start after 4 blanks and their entries after
    // 8.
    const std::string outer = Blanks(indentBlanks);
    const std::string inner = Blanks(indentBlanks + 4);
    std::string constants;
    std::string variables;
    for (int i = 0; i < list.count; ++i) {
        const CVariable& entry = *list.items[i];
        if (entry.GetKind() != kind || kind == kVariableRuntime)
            continue;
        const bool constant = IsConstant(entry);
        if (!constant && typeid(entry) != typeid(CVariable))
            continue;
        const char* element = constant ? "Constant" : "Variable";
        const std::string line = inner + "<" + element + " Name=\"" + TextFormat::XmlEscape(entry.GetName()) +
                                 "\" Units=\"" + TextFormat::XmlEscape(entry.GetUnits()) + "\">" +
                                 TextFormat::XmlEscape(entry.GetValue()) + "</" + element + ">\r\n";
        (constant ? constants : variables) += line;
    }
    return outer + "<Constants>\r\n" + constants + outer + "</Constants>\r\n" + outer + "<Variables>\r\n" + variables +
           outer + "</Variables>\r\n";
}

std::string CVariableList::WriteSubtree(int32_t kind, int indentBlanks) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return WriteSubtree(m_entries, kind, indentBlanks);
}
