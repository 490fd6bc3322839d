/*
 * Keeps a statement's properties and checks new values against limits stored beside them. Values
 * live in an owning map; keys accepted by IsFrequentKey also have their pointer cached in an
 * array, which GetProperty consults first. Store writes both and ClearPropertyValues empties both,
 * so changes to the map have to go through them. Limits are themselves properties:
 * DAZStmtProperties names the maximum and minimum key for a key, and the checks read them through
 * ReadLimit.
 */
#include "DAZ/DAZStatement.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZStmtProperties.h"
#include "DAZ/IConnection.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // Turns the key into the parameter list of the exceptions that report a missing
            // property.
            std::vector<kadro_wstring> KeyParameter(int32_t in_key)
            {
                return std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_key)};
            }
        }

        DAZStatement::DAZStatement(IConnection* in_parentConnection, bool in_setDefaults) :
            m_warningListener(nullptr), m_parentConnection(in_parentConnection)
        {
            // Without the defaults the map starts empty, limits included, so no bounds apply until
            // they are stored.
            if (in_setDefaults)
            {
                SetDefaultPropertyValuesAndLimitations();
            }
        }

        DAZStatement::~DAZStatement()
        {
            ClearPropertyValues();
        }

        SharedPtr<IMessageSource> DAZStatement::GetMessageSource()
        {
            return m_parentConnection->GetMessageSource();
        }

        IWarningListener* DAZStatement::GetWarningListener()
        {
            return m_warningListener;
        }

        void DAZStatement::RegisterWarningListener(IWarningListener* in_listener)
        {
            m_warningListener = in_listener;
        }

        // Gives the caller an independent deep copy. Values already in out_properties are deleted
        // first, so they must be heap objects that nothing else uses.
        void DAZStatement::ClonePropertyMap(std::map<DAZStmtPropertyKey, AttributeData*>& out_properties)
        {
            for (std::map<DAZStmtPropertyKey, AttributeData*>::iterator it = out_properties.begin();
                 it != out_properties.end(); ++it)
            {
                delete it->second;
            }
            out_properties.clear();
            for (AutoValueMap<DAZStmtPropertyKey, AttributeData>::const_iterator it = m_properties.begin();
                 it != m_properties.end(); ++it)
            {
                // The copy stays owned here until the map holds it, since inserting the key may
                // throw.
                AutoPtr<AttributeData> copy(it->second->Clone());
                out_properties[it->first] = copy.Get();
                copy.Detach();
            }
        }

        AttributeData* DAZStatement::GetCustomProperty(int32_t in_key)
        {
            KDTHROW(
                DAZException(DIAG_INVALID_ATTR_OPT_IDENT, kadro_wstring("CustomPropNotFound"), KeyParameter(in_key)));
        }

        AttributeType DAZStatement::GetCustomPropertyType(int32_t in_key)
        {
            return GetCustomProperty(in_key)->GetType();
        }

        ILogger* DAZStatement::GetLog()
        {
            return m_parentConnection->GetLog();
        }

        // Leaves out_value untouched when the limit is missing, so callers set it to 0 beforehand.
        bool DAZStatement::ReadLimit(DAZStmtPropertyKey in_key, uint64_t& out_value)
        {
            AutoValueMap<DAZStmtPropertyKey, AttributeData>::iterator found = m_properties.find(in_key);
            if (m_properties.end() == found)
            {
                return false;
            }
            out_value = found->second->GetUIntNativeValue();
            return true;
        }

        // Clamps a value to the limit it violates and returns a new object, or nullptr if the key
        // has no limits, the value is in range, or maximum and minimum are equal and not 0. A
        // maximum of 0 means no upper bound. With the default length limits 4294967295 and 0, a
        // value of 5000000000 gives a clone of 4294967295, while 100 gives nullptr.
        AttributeData* DAZStatement::GetNewSimilarValue(DAZStmtPropertyKey in_key, AttributeData* in_value)
        {
            DAZStmtPropertyLimitKeys limits;
            if (!DAZStmtProperties::MapDAZStmtPropKeyToDAZStmtPropLimitations(in_key, limits))
            {
                return nullptr;
            }
            uint64_t maximum = 0;
            ReadLimit(limits.m_maxKey, maximum);
            uint64_t minimum = 0;
            bool const hasMinimum = ReadLimit(limits.m_minKey, minimum);
            if ((0 != maximum) && hasMinimum && (maximum == minimum))
            {
                return nullptr;
            }
            uint64_t const value = in_value->GetUIntNativeValue();
            if ((0 != maximum) && (value > maximum))
            {
                return GetProperty(limits.m_maxKey)->Clone();
            }
            if (hasMinimum && (value < minimum))
            {
                return GetProperty(limits.m_minKey)->Clone();
            }
            return nullptr;
        }

        IConnection* DAZStatement::GetParentConnection()
        {
            return m_parentConnection;
        }

        // The result still belongs to the statement. Do not hold it across a SetProperty for the
        // same key or a clearing of the properties.
        AttributeData* DAZStatement::GetProperty(DAZStmtPropertyKey in_key)
        {
            if (IsFrequentKey(in_key) && (nullptr != m_frequent[in_key]))
            {
                return m_frequent[in_key];
            }
            AutoValueMap<DAZStmtPropertyKey, AttributeData>::iterator found = m_properties.find(in_key);
            if (m_properties.end() == found)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("DAZStmtPropNotFound"), KeyParameter(in_key)));
            }
            return found->second;
        }

        bool DAZStatement::IsCustomProperty(int32_t)
        {
            return false;
        }

        bool DAZStatement::IsValueSupported(DAZStmtPropertyKey in_key, AttributeData* in_value)
        {
            // These two are flags without limit keys, so they must be handled before the lookup
            // below, which would throw for them.
            if ((DAZ_STMT_RETRIEVE_DATA == in_key) || (DAZ_STMT_NOSCAN == in_key))
            {
                uint64_t const flag = in_value->GetUIntNativeValue();
                return (0 == flag) || (1 == flag);
            }
            DAZStmtPropertyLimitKeys limits;
            if (!DAZStmtProperties::MapDAZStmtPropKeyToDAZStmtPropLimitations(in_key, limits))
            {
                KDTHROW(
                    DAZException(DIAG_GENERAL_ERROR, kadro_wstring("DAZStmtPropLimitNotFound"), KeyParameter(in_key)));
            }
            uint64_t const value = in_value->GetUIntNativeValue();
            uint64_t maximum = 0;
            ReadLimit(limits.m_maxKey, maximum);
            uint64_t minimum = 0;
            bool const hasMinimum = ReadLimit(limits.m_minKey, minimum);
            // Equal limits fix the value: with both at 10, only 10 is supported. The test against
            // 0 keeps limits that are both 0, as they are by default for the maximum rows, from
            // allowing 0 alone.
            if ((0 != maximum) && hasMinimum && (maximum == minimum))
            {
                return value == maximum;
            }
            if ((0 != maximum) && (value > maximum))
            {
                return false;
            }
            return !(hasMinimum && (value < minimum));
        }

        void DAZStatement::NotifyCursorNameChange(kadro_wstring const&) {}

        void DAZStatement::SetCustomProperty(int32_t in_key, AttributeData* in_value)
        {
            // The value was handed over with the call, so it is deleted before the throw and does
            // not leak.
            delete in_value;
            KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("CustomPropNotFound"), KeyParameter(in_key)));
        }

        void DAZStatement::SetProperty(DAZStmtPropertyKey in_key, AttributeData* in_value)
        {
            Store(in_key, in_value);
        }

        void DAZStatement::Store(DAZStmtPropertyKey in_key, AttributeData* in_value)
        {
            AutoValueMap<DAZStmtPropertyKey, AttributeData>::iterator const stored =
                m_properties.TakeOwnership(in_key, in_value);
            if (IsFrequentKey(in_key))
            {
                // GetProperty prefers this pointer to the map, so it has to follow each
                // replacement; otherwise the former value would stay in use.
                m_frequent[in_key] = stored->second;
            }
        }

        void DAZStatement::OnCancel() {}

        void DAZStatement::ClearCancel() {}

        void DAZStatement::SetDefaultPropertyValuesAndLimitations()
        {
            DAZStmtProperties::PropertyMap const& defaults = DAZStmtProperties::GetDefaultStatementProperties();
            try
            {
                for (DAZStmtProperties::PropertyMap::const_iterator it = defaults.begin(); it != defaults.end(); ++it)
                {
                    // Cloned because the default map is shared between statements and keeps its
                    // own values.
                    Store(it->first, it->second->Clone());
                }
            }
            catch (...)
            {
                // If this throws inside the constructor, the destructor body does not run, so the
                // values stored so far are released here.
                ClearPropertyValues();
                throw;
            }
        }

        void DAZStatement::ClearPropertyValues()
        {
            // The cache is emptied first, so that it never points at a deleted value.
            std::fill(std::begin(m_frequent), std::end(m_frequent), nullptr);
            m_properties.DeleteClear();
        }
    }
}
