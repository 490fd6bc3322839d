/*
 * Reads and writes connection attributes, sending each identifier to one of three places: this
 * store's own map, a standard property of the data store connection, or a custom property of it.
 * SetAttribute refuses forbidden identifiers and values, finds the value's kind, builds the
 * object, stores it by group and then notifies the listeners. Reads look the value up in the same
 * places. Statement attributes set on a connection are kept in the map as well, and the static
 * information tables decide which group an identifier belongs to. The map is shared by all of
 * these paths and is guarded by m_criticalSection.
 */
#include "Attributes/ConnectionAttributes.h"

#include "Attributes/AttributeErrors.h"
#include "Attributes/StatementAttributes.h"
#include "Attributes/StatementAttributesInfo.h"
#include "CInterface/ODBCExports.h"
#include "Connection/Connection.h"
#include "ConnectionSettings/IConnectionContext.h"
#include "DAZ/DAZConnProperties.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDriver.h"
#include "Diagnostics/DiagManager.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/AutoPtr.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroTrace.h"

#include <utility>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::AttributeType;
        using Support::AutoPtr;
        using Support::CriticalSectionGuard;
        using Support::kadro_wstring;

        namespace
        {
            char const* const TRACE_SOURCE = "Attributes/ConnectionAttributes";

            // Information types and attribute values that older ODBC headers lack.
            uint16_t const INFO_ASYNC_MODE = 10021;
            uint16_t const INFO_ASYNC_DBC_FUNCTIONS = 10023;
            uint32_t const ASYNC_DBC_CAPABLE = 1;
            int const ATTR_ANSI_APP = 115;
            int const ATTR_RESET_CONNECTION = 116;
            int const ATTR_ASYNC_DBC_FUNCTIONS_ENABLE = 117;
            int const ATTR_CONNECTION_DEAD = 1209;
            int const DRIVER_PROPERTY_ACCEPT_TRANSLATE_ATTRS = 37;

            // Widening makes the answer independent of the integer kind the connection reports. A
            // missing value reads as 0, which both checks in SetAttribute take as not supported.
            uint64_t InfoValue(IConnectionContext& in_connection, uint16_t in_infoType)
            {
                AttributeData const* value = in_connection.GetInfo(in_infoType);
                return (nullptr == value) ? 0 : WidenedValue(*value);
            }

            // The answer is yes only when the driver exists, has the property and gives it as
            // exactly 1; a missing driver, a missing property or another number means no.
            bool IsTranslationAllowed()
            {
                DAZ::IDriver* driver = DAZ::DAZDriverSingleton::GetDAZDriver();
                if (nullptr == driver)
                {
                    return false;
                }
                AttributeData const* allowed =
                    driver->GetProperty(static_cast<DAZ::DAZDriverPropertyKey>(DRIVER_PROPERTY_ACCEPT_TRANSLATE_ATTRS));
                return (nullptr != allowed) && (1 == WidenedValue(*allowed));
            }

            // Detects an empty text without converting it. Length 0 is empty at once, length 4 is
            // non-empty without a look at the text, and SQL_NTS measures up to the terminator.
            // That last case reads in_value, so the caller tests it for null first.
            bool IsEmptyWideText(void* in_value, int in_length)
            {
                if (0 == in_length)
                {
                    return true;
                }
                if (SQL_NTS == in_length)
                {
                    return 0 == Support::Platform::s_platform->GetWStringConverter()->GetNulTerminatedStringLength(
                                    in_value, kadro_wstring::s_driverManagerEncoding);
                }
                return false;
            }
        }

        // One constant table serves all connection stores. It is filled by a constructor at run
        // time, so static initialisers in other source files must not count on it being ready.
        ConnectionAttributesInfo const ConnectionAttributesInfo::s_instance;

        // An identifier counts as a connection attribute only if it has an entry in m_attrTypes;
        // the two sets merely refine that. One outside m_nonDAZAttributes is sent to the data
        // store connection, and one in m_readOnlyAttributes is refused by SetAttribute before it
        // gets that far. A new attribute therefore needs its type entry first and a set entry only
        // if it departs from this.
        ConnectionAttributesInfo::ConnectionAttributesInfo() :
            m_nonDAZAttributes{SQL_ATTR_ASYNC_ENABLE, ATTR_RESET_CONNECTION, ATTR_ASYNC_DBC_FUNCTIONS_ENABLE,
                               SQL_ATTR_METADATA_ID},
            m_readOnlyAttributes{ATTR_CONNECTION_DEAD, SQL_ATTR_AUTO_IPD}
        {
            // The kind fixes how a set reads the argument and, for a value kept here, how many
            // bytes a get writes: pointer width for this one, 4 for an ATTR_UINT32. Widening an
            // entry would write past the buffer of an application that passes the old size.
            m_attrTypes[SQL_ATTR_ASYNC_ENABLE] = Support::ATTR_UINT_NATIVE;
            m_attrTypes[SQL_ATTR_ACCESS_MODE] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_AUTOCOMMIT] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_LOGIN_TIMEOUT] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_TRANSLATE_LIB] = Support::ATTR_WSTRING;
            m_attrTypes[SQL_ATTR_TRANSLATE_OPTION] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_TXN_ISOLATION] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_CURRENT_CATALOG] = Support::ATTR_WSTRING;
            m_attrTypes[SQL_ATTR_QUIET_MODE] = Support::ATTR_UINT_NATIVE;
            m_attrTypes[SQL_ATTR_PACKET_SIZE] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_CONNECTION_TIMEOUT] = Support::ATTR_UINT32;
            // Listed so that a set recognises the identifier and knows its kind; reading it is
            // refused in GetAttributeData.
            m_attrTypes[ATTR_ANSI_APP] = Support::ATTR_INT32;
            m_attrTypes[ATTR_RESET_CONNECTION] = Support::ATTR_UINT32;
            m_attrTypes[ATTR_ASYNC_DBC_FUNCTIONS_ENABLE] = Support::ATTR_UINT32;
            m_attrTypes[ATTR_CONNECTION_DEAD] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_AUTO_IPD] = Support::ATTR_UINT32;
            m_attrTypes[SQL_ATTR_METADATA_ID] = Support::ATTR_UINT32;
        }

        bool ConnectionAttributesInfo::IsConnectionAttribute(int in_attribute) const
        {
            return 0 != m_attrTypes.count(in_attribute);
        }

        bool ConnectionAttributesInfo::IsNonDAZAttribute(int in_attribute) const
        {
            return 0 != m_nonDAZAttributes.count(in_attribute);
        }

        bool ConnectionAttributesInfo::IsReadOnlyAttribute(int in_attribute) const
        {
            return 0 != m_readOnlyAttributes.count(in_attribute);
        }

        AttributeType ConnectionAttributesInfo::GetAttributeType(int in_attribute) const
        {
            std::map<int, AttributeType>::const_iterator found = m_attrTypes.find(in_attribute);
            // Callers are expected to test membership first, as SetAttribute does, so a miss is an
            // internal error and not one for the application's identifier.
            if (m_attrTypes.end() == found)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("UnknownAttribute")));
            }
            return found->second;
        }

        // The connection must outlive this store, which keeps referring to it and uses the address
        // of its diagnostics manager as the warning listener.
        ConnectionAttributes::ConnectionAttributes(IConnectionContext& in_connection,
                                                   EnvironmentAttributes* in_envAttributes) :
            IConnectionAttributes(&in_connection.GetDiagManager()),
            m_connection(in_connection), m_envAttributes(in_envAttributes)
        {
            SetDefaults();
        }

        IConnectionAttributes* ConnectionAttributes::Create(Connection& in_connection,
                                                            EnvironmentAttributes& in_envAttributes)
        {
            return new ConnectionAttributes(in_connection, &in_envAttributes);
        }

        // Gives a starting value of 0 to three of the four attributes kept here. The fourth,
        // ATTR_RESET_CONNECTION, is an action and is never stored. SetLayerAttribute runs this
        // again after a reset to bring the three back to 0.
        void ConnectionAttributes::SetDefaults()
        {
            m_attributes.TakeOwnership(SQL_ATTR_ASYNC_ENABLE, AttributeData::MakeNewUIntNativeAttributeData(0));
            m_attributes.TakeOwnership(SQL_ATTR_METADATA_ID, AttributeData::MakeNewUInt32AttributeData(0));
            m_attributes.TakeOwnership(ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, AttributeData::MakeNewUInt32AttributeData(0));
        }

        void ConnectionAttributes::GetAttribute(int in_attribute, void* out_value, int in_bufferLength,
                                                int* out_stringLength)
        {
            // Held until the value has been written out, because the pointer fetched below may
            // refer to an object in the map that another thread's set could replace meanwhile. The
            // inner GetAttribute takes the same lock again, which works because it is recursive.
            CriticalSectionGuard guard(m_criticalSection);
            AttributeData const* value = GetAttribute(in_attribute);
            ExtractAttrData(&m_connection.GetDiagManager(), *value, in_bufferLength, out_value, out_stringLength);
        }

        AttributeData const* ConnectionAttributes::GetAttribute(int in_attribute)
        {
            // Resetting is an action without a readable state. The error carries the attribute's
            // name as text, where the InvalidAttrIdent helper would give its number.
            if (ATTR_RESET_CONNECTION == in_attribute)
            {
                KDTHROW(Support::ErrorException(
                    Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR, kadro_wstring("InvalidAttrIdent"),
                    std::vector<kadro_wstring>{kadro_wstring("SQL_ATTR_RESET_CONNECTION")}));
            }
            CriticalSectionGuard guard(m_criticalSection);
            // The connection table takes precedence: an identifier listed in both tables is
            // treated as a connection attribute. A statement attribute that was never set on this
            // connection falls through to GetAttributeData, which ends in HY092 unless the data
            // store connection knows the identifier.
            if (!ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute) &&
                StatementAttributesInfo::s_instance.IsStatementAttribute(in_attribute))
            {
                Support::AutoValueMap<int32_t, AttributeData>::const_iterator found = m_attributes.find(in_attribute);
                if (m_attributes.end() != found)
                {
                    return found->second;
                }
            }
            return GetAttributeData(in_attribute);
        }

        AttributeData const* ConnectionAttributes::GetAttributeData(int in_attribute)
        {
            if (ATTR_ANSI_APP == in_attribute)
            {
                KDTHROW(InvalidAttrIdent(in_attribute));
            }
            if (ConnectionAttributesInfo::s_instance.IsNonDAZAttribute(in_attribute))
            {
                Support::AutoValueMap<int32_t, AttributeData>::const_iterator found = m_attributes.find(in_attribute);
                // The attribute is known but has no value, which is reported as no data and not as
                // a bad identifier. Coming from GetAttribute this is only a guard, since
                // SetDefaults fills three of the four and the fourth was refused earlier.
                if (m_attributes.end() == found)
                {
                    KDTHROW(NoDataException(kadro_wstring("AttrValNotFound")));
                }
                return found->second;
            }
            DAZ::DAZConnPropertyKey key;
            // Standard properties are tried before custom ones, in the same order as on the write
            // side. The key may be used only after the mapping returned true, as it has no value
            // before.
            if (DAZ::DAZConnProperties::MapConnAttrKeyToDAZConnPropKey(in_attribute, key))
            {
                return m_connection.GetDAZConnection()->GetProperty(key);
            }
            if (m_connection.GetDAZConnection()->IsCustomProperty(in_attribute))
            {
                return m_connection.GetDAZConnection()->GetCustomProperty(in_attribute);
            }
            KDTHROW(InvalidAttrIdent(in_attribute));
        }

        // Answers from this store alone and does not ask the data store connection. A null result
        // means either that the value is kept by the data store or that it is kept here but not
        // set; an identifier in neither table throws.
        AttributeData const* ConnectionAttributes::GetODBCAttribute(int in_attribute)
        {
            bool const isConnectionAttribute = ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute);
            bool keptHere = false;
            if (!isConnectionAttribute && StatementAttributesInfo::s_instance.IsStatementAttribute(in_attribute))
            {
                keptHere = StatementAttributesInfo::s_instance.IsNonDAZAttribute(in_attribute);
            }
            else if (isConnectionAttribute)
            {
                keptHere = ConnectionAttributesInfo::s_instance.IsNonDAZAttribute(in_attribute);
            }
            else
            {
                KDTHROW(InvalidAttrIdent(in_attribute));
            }
            if (!keptHere)
            {
                return nullptr;
            }
            // The lock covers just the lookup. The pointer handed back still refers to the object
            // in the map, not to a copy.
            CriticalSectionGuard guard(m_criticalSection);
            Support::AutoValueMap<int32_t, AttributeData>::const_iterator found = m_attributes.find(in_attribute);
            return (m_attributes.end() == found) ? nullptr : found->second;
        }

        // Null means that the connection holds no value for this statement attribute. In contrast
        // to GetODBCAttribute, an unknown identifier also gives null instead of an exception, and
        // a value set here is returned whether or not the statement table marks it as non-DAZ.
        AttributeData const* ConnectionAttributes::GetConnectionLevelStatementAttribute(int in_attribute)
        {
            if (ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute) ||
                !StatementAttributesInfo::s_instance.IsStatementAttribute(in_attribute))
            {
                return nullptr;
            }
            CriticalSectionGuard guard(m_criticalSection);
            Support::AutoValueMap<int32_t, AttributeData>::const_iterator found = m_attributes.find(in_attribute);
            return (m_attributes.end() == found) ? nullptr : found->second;
        }

        // The checks run before anything is stored, so a refused call leaves the values as they
        // were, and their order decides which error the application sees when several apply.
        // Listeners hear of the change only after it has been stored.
        void ConnectionAttributes::SetAttribute(int in_attribute, void* in_value, int in_length)
        {
            if (kadro_trace_mode)
            {
                kadro_trace(4, __func__, TRACE_SOURCE, __LINE__, "Entering function");
            }
            Support::ILogger* log = m_connection.GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_TRACE))
            {
                log->LogFunctionEntrance("Kadro::ODBC", "ConnectionAttributes", "SetAttribute");
            }

            CriticalSectionGuard guard(m_criticalSection);
            // Integer attributes travel in the pointer itself: an application that sets 1 passes
            // the address 1. The number is taken here because the next checks need it before the
            // kind is known; for a string attribute it is merely an address.
            uint64_t const integer = reinterpret_cast<uintptr_t>(in_value);

            // Only the low 32 bits are compared, as the attribute is an ATTR_UINT32: in a 64-bit
            // build an argument of 0x500000001 counts as 1. Turning the feature off needs no
            // capability, so 0 passes.
            if ((ATTR_ASYNC_DBC_FUNCTIONS_ENABLE == in_attribute) && (1 == static_cast<uint32_t>(integer)) &&
                (ASYNC_DBC_CAPABLE != InfoValue(m_connection, INFO_ASYNC_DBC_FUNCTIONS)))
            {
                KDTHROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                                kadro_wstring("SetAsyncEnabNotSupported")));
            }
            // An application of ODBC version 3 or later may not set these on a connection. For an
            // older one the identifier goes on to the table checks below.
            if (m_connection.GetDiagManager().IsAtLeastODBCVersion(3) &&
                ((SQL_ATTR_APP_ROW_DESC == in_attribute) || (SQL_ATTR_APP_PARAM_DESC == in_attribute) ||
                 (SQL_ATTR_ENABLE_AUTO_IPD == in_attribute)))
            {
                KDTHROW(InvalidAttrIdent(in_attribute));
            }
            // The whole pointer-wide argument is compared, as this attribute is of native width.
            // With an async mode of 0 a value of 1 is refused here as not supported, while 2
            // passes this test and is refused in SetLayerAttribute as an invalid value.
            if ((SQL_ATTR_ASYNC_ENABLE == in_attribute) && (1 == integer) &&
                (0 == InfoValue(m_connection, INFO_ASYNC_MODE)))
            {
                KDTHROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                                kadro_wstring("SetAsyncEnabNotSupported")));
            }
            if ((SQL_ATTR_TRANSLATE_LIB == in_attribute) || (SQL_ATTR_TRANSLATE_OPTION == in_attribute))
            {
                if (!IsTranslationAllowed())
                {
                    KDTHROW(InvalidAttrIdent(in_attribute));
                }
                // A null library pointer is let through, whereas a text that is present but empty
                // is refused. The null test has to come first, because IsEmptyWideText reads the
                // text when the length is SQL_NTS.
                if ((SQL_ATTR_TRANSLATE_LIB == in_attribute) && (nullptr != in_value) &&
                    IsEmptyWideText(in_value, in_length))
                {
                    KDTHROW(InvalidAttrVal());
                }
            }
            // At most one of the two flags is true, so the branches below can rely on a single
            // owner; the connection table wins when both list the identifier.
            bool const isConnectionAttribute = ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute);
            bool const isStatementAttribute =
                !isConnectionAttribute && StatementAttributesInfo::s_instance.IsStatementAttribute(in_attribute);
            // Has to come before the value is built and routed, since neither SetLayerAttribute
            // nor SetDataStoreAttribute looks at the read-only set.
            if ((isConnectionAttribute && ConnectionAttributesInfo::s_instance.IsReadOnlyAttribute(in_attribute)) ||
                (isStatementAttribute && StatementAttributesInfo::s_instance.IsReadOnlyAttribute(in_attribute)))
            {
                KDTHROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR,
                                                kadro_wstring("CannotSetReadOnlyAttr")));
            }

            AttributeType kind;
            if (isConnectionAttribute)
            {
                kind = ConnectionAttributesInfo::s_instance.GetAttributeType(in_attribute);
            }
            else if (isStatementAttribute)
            {
                kind = StatementAttributesInfo::s_instance.GetAttributeType(in_attribute);
            }
            else if (m_connection.GetDAZConnection()->IsCustomProperty(in_attribute))
            {
                // Custom identifiers are in neither table, so the data store connection itself has
                // to name the kind.
                kind = m_connection.GetDAZConnection()->GetCustomPropertyType(in_attribute);
            }
            else
            {
                if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_INFO))
                {
                    log->LogInfo("Kadro::ODBC", "ConnectionAttributes", "SetAttribute", "Invalid attribute: %d",
                                 in_attribute);
                }
                KDTHROW(InvalidAttrIdent(in_attribute));
            }

            // The conversion depends on the kind found above. Until Detach hands the object on,
            // the AutoPtr frees it if a later step throws or returns early.
            AutoPtr<AttributeData> value(MakeNewAttrData(in_value, kind, in_length));

            if (isStatementAttribute)
            {
                // The statement rules judge the value without taking it over. When they answer
                // false the call ends quietly: nothing is stored, no listener is told and the
                // value is freed here.
                if (!StatementAttributes::ApplyJudgement(in_attribute, value.Get(), m_warningListener))
                {
                    return;
                }
                m_attributes.TakeOwnership(in_attribute, value.Detach());
            }
            else if (ConnectionAttributesInfo::s_instance.IsNonDAZAttribute(in_attribute))
            {
                SetLayerAttribute(in_attribute, value.Detach());
            }
            else
            {
                SetDataStoreAttribute(in_attribute, value.Detach());
            }

            // By now the value is already stored, so a listener that throws makes the call fail
            // without undoing the change in this store.
            NotifyAttributeChanged(in_attribute, in_value, in_length);
        }

        void ConnectionAttributes::SetLayerAttribute(int in_attribute, AttributeData* in_value)
        {
            // Owned at once, so that the value is freed on each path that does not hand it on: the
            // throws below and the early return after a reset.
            AutoPtr<AttributeData> value(in_value);
            if ((SQL_ATTR_ASYNC_ENABLE == in_attribute) || (SQL_ATTR_METADATA_ID == in_attribute))
            {
                // Both are switches, so 0 and 1 pass and 2 gives HY024.
                if (WidenedValue(*value) > 1)
                {
                    KDTHROW(InvalidAttrVal());
                }
            }
            else if (ATTR_RESET_CONNECTION == in_attribute)
            {
                if (SQL_RESET_CONNECTION_YES != WidenedValue(*value))
                {
                    KDTHROW(InvalidAttrVal());
                }
                // A reset is refused while statements exist on the connection, so they have to be
                // freed first.
                if (m_connection.HasStatements())
                {
                    KDTHROW(ODBCInternalException(Support::LocalizableDiagnostic(
                        Support::ODBC_ERROR, kadro_wstring("GenErr1"),
                        std::vector<kadro_wstring>{kadro_wstring(
                            "SQL_ATTR_RESET_CONNECTION set when the connection has active statements.")})));
                }
                // The data store connection is reset first; if that throws, the values kept here
                // stay as they were.
                m_connection.GetDAZConnection()->Reset();
                SetDefaults();
                // Leaves before the store below, so the request never enters the map and cannot be
                // read back as a value.
                return;
            }
            m_attributes.TakeOwnership(in_attribute, value.Detach());
        }

        void ConnectionAttributes::SetDataStoreAttribute(int in_attribute, AttributeData* in_value)
        {
            AutoPtr<AttributeData> value(in_value);
            DAZ::IConnection& connection = *m_connection.GetDAZConnection();
            DAZ::DAZConnPropertyKey key;
            // An identifier without a standard key is passed on as a custom property, without the
            // support check and the search for a similar value that follow.
            if (!DAZ::DAZConnProperties::MapConnAttrKeyToDAZConnPropKey(in_attribute, key))
            {
                connection.SetCustomProperty(in_attribute, value.Detach());
                return;
            }
            if (!connection.IsValueSupported(key, *value))
            {
                // An unsupported value is not refused at once: the connection may offer a near
                // one. Say 7 is unsupported and the connection answers 5; then 5 is set and 01S02
                // is posted. With no offer the call ends in HY024 and the property stays
                // untouched.
                AutoPtr<AttributeData> similar(connection.GetNewSimilarValue(key, *value));
                if (similar.IsNull())
                {
                    KDTHROW(InvalidAttrVal());
                }
                // The substitute takes the place of the refused value, so the single SetProperty
                // call below serves both cases.
                value = std::move(similar);
                PostValueChanged(m_warningListener);
            }
            connection.SetProperty(key, value.Detach());
        }

        // Lets this store follow another one it is registered with. The change is treated as if
        // the application had made it here, with the same checks and errors, and goes on to this
        // store's own listeners; two such stores registered with each other would therefore
        // recurse without end.
        void ConnectionAttributes::AttributeChanged(int in_attribute, void* in_value, int in_length)
        {
            SetAttribute(in_attribute, in_value, in_length);
        }

        bool ConnectionAttributes::IsConnectionAttributeSet(int in_attribute)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (!ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute))
            {
                return false;
            }
            if (ConnectionAttributesInfo::s_instance.IsNonDAZAttribute(in_attribute))
            {
                // An entry made by SetDefaults counts as set, so for those three attributes the
                // answer is true from construction on.
                return 0 != m_attributes.count(in_attribute);
            }
            return m_connection.GetDAZConnection()->IsCustomProperty(in_attribute);
        }

        bool ConnectionAttributes::IsCustomAttribute(int in_attribute)
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_connection.GetDAZConnection()->IsCustomProperty(in_attribute);
        }

        AttributeType ConnectionAttributes::GetCustomAttributeType(int in_attribute)
        {
            {
                CriticalSectionGuard guard(m_criticalSection);
                // Tested first, so that an unknown identifier ends in HY092 with its number
                // instead of reaching the type query.
                if (!m_connection.GetDAZConnection()->IsCustomProperty(in_attribute))
                {
                    KDTHROW(InvalidAttrIdent(in_attribute));
                }
            }
            return m_connection.GetDAZConnection()->GetCustomPropertyType(in_attribute);
        }
    }
}
