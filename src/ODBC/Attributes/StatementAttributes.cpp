/*
 * Keeps a statement handle's attributes and routes each read or write to whoever holds the value:
 * the local map, the data store statement, or one of the four current descriptors. The constructor
 * fills in defaults, partly from the connection, and then registers as a listener, so later
 * connection-level changes arrive through AttributeChanged and pass through SetAttribute like
 * direct calls. SetAttribute first refuses what can't be set, then hands descriptor attributes on,
 * and converts and judges the rest before storing them. StatementAttributesInfo decides which
 * route an attribute takes, so its sets and the tables and switches here must agree.
 */
#include "Attributes/StatementAttributes.h"

#include "Attributes/AttributeErrors.h"
#include "Attributes/ConnectionAttributes.h"
#include "Attributes/StatementAttributesInfo.h"
#include "CInterface/ODBCExports.h"
#include "ConnectionSettings/IConnectionContext.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZStmtProperties.h"
#include "DAZ/IConnection.h"
#include "DAZ/IStatement.h"
#include "DAZ/ODBCSemantics.h"
#include "Diagnostics/DiagManager.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/AutoPtr.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <cstring>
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
            char const* const TRACE_SOURCE = "Attributes/StatementAttributes";
            // Passed to the connection's GetInfo when asynchronous execution is switched on; a
            // missing answer or 0 means it is not supported.
            uint16_t const INFO_ASYNC_MODE = 10021;

            struct HeaderField
            {
                int attribute;
                IStatementContext::DescriptorKind descriptor;
                int field;
                /// The field is an integer, handed over by address.
                bool isInteger;
            };

            // Maps each statement attribute to the descriptor and header field that hold it. For
            // example, SQL_ATTR_ROW_ARRAY_SIZE is SQL_DESC_ARRAY_SIZE of the ARD, while
            // SQL_ATTR_PARAMSET_SIZE is the same field of the APD.
            HeaderField const HEADER_FIELDS[] = {
                {SQL_ATTR_ROW_BIND_TYPE, IStatementContext::ARD, SQL_DESC_BIND_TYPE, true},
                {SQL_ATTR_PARAM_BIND_OFFSET_PTR, IStatementContext::APD, SQL_DESC_BIND_OFFSET_PTR, false},
                {SQL_ATTR_PARAM_BIND_TYPE, IStatementContext::APD, SQL_DESC_BIND_TYPE, true},
                {SQL_ATTR_PARAM_OPERATION_PTR, IStatementContext::APD, SQL_DESC_ARRAY_STATUS_PTR, false},
                {SQL_ATTR_PARAM_STATUS_PTR, IStatementContext::IPD, SQL_DESC_ARRAY_STATUS_PTR, false},
                {SQL_ATTR_PARAMS_PROCESSED_PTR, IStatementContext::IPD, SQL_DESC_ROWS_PROCESSED_PTR, false},
                {SQL_ATTR_PARAMSET_SIZE, IStatementContext::APD, SQL_DESC_ARRAY_SIZE, true},
                {SQL_ATTR_ROW_BIND_OFFSET_PTR, IStatementContext::ARD, SQL_DESC_BIND_OFFSET_PTR, false},
                {SQL_ATTR_ROW_OPERATION_PTR, IStatementContext::ARD, SQL_DESC_ARRAY_STATUS_PTR, false},
                {SQL_ATTR_ROW_STATUS_PTR, IStatementContext::IRD, SQL_DESC_ARRAY_STATUS_PTR, false},
                {SQL_ATTR_ROWS_FETCHED_PTR, IStatementContext::IRD, SQL_DESC_ROWS_PROCESSED_PTR, false},
                {SQL_ATTR_ROW_ARRAY_SIZE, IStatementContext::ARD, SQL_DESC_ARRAY_SIZE, true},
            };

            // Precondition: IsDescHeaderAttribute is true for the identifier. An attribute which
            // that test accepts but the table lacks aborts the process, so both have to be
            // extended together.
            HeaderField const& FindHeaderField(int in_attribute)
            {
                for (HeaderField const& field : HEADER_FIELDS)
                {
                    if (field.attribute == in_attribute)
                    {
                        return field;
                    }
                }
                KD_ABORT("Assertion Failed: %s", "descriptor header attribute");
            }

            // The default branch stands for SQL_ATTR_IMP_PARAM_DESC, so callers must first check
            // IsDescHandleAttribute; any other identifier would silently be taken for the IPD.
            IStatementContext::DescriptorKind HandleKind(int in_attribute)
            {
                switch (in_attribute)
                {
                case SQL_ATTR_APP_ROW_DESC:
                    return IStatementContext::ARD;
                case SQL_ATTR_APP_PARAM_DESC:
                    return IStatementContext::APD;
                case SQL_ATTR_IMP_ROW_DESC:
                    return IStatementContext::IRD;
                default:
                    return IStatementContext::IPD;
                }
            }

            /// The data store's property, or null when it has none under that key.
            AttributeData* FindConnectionProperty(DAZ::IConnection& in_connection, DAZ::DAZConnPropertyKey in_key)
            {
                // Only ErrorException counts as "no such property"; exceptions outside that type
                // still reach the caller.
                try
                {
                    return in_connection.GetProperty(in_key);
                }
                catch (Support::ErrorException const&)
                {
                    return nullptr;
                }
            }
        }

        // Tells whether the layer can honour a value exactly as given. It posts and throws nothing
        // itself, so SetODBCAttrDefaults can also use it to test values inherited from the
        // connection.
        bool StatementAttributes::IsValueSupported(int in_attribute, AttributeData const* in_value)
        {
            if (nullptr == in_value)
            {
                return false;
            }
            // Widening lets the same comparisons serve values kept in 4 bytes and in 8.
            uint64_t const value = WidenedValue(*in_value);
            switch (in_attribute)
            {
            case SQL_ATTR_NOSCAN:
            case SQL_ATTR_ASYNC_ENABLE:
            case SQL_ATTR_RETRIEVE_DATA:
            case SQL_ATTR_ENABLE_AUTO_IPD:
            case SQL_ATTR_METADATA_ID:
                return value <= 1;
            case SQL_ATTR_CURSOR_TYPE:
                return SQL_CURSOR_FORWARD_ONLY == value;
            case SQL_ATTR_CONCURRENCY:
                return SQL_CONCUR_READ_ONLY == value;
            case SQL_ATTR_CURSOR_SENSITIVITY:
                return SQL_INSENSITIVE == value;
            case SQL_ATTR_USE_BOOKMARKS:
                return SQL_UB_OFF == value;
            case SQL_ATTR_CURSOR_SCROLLABLE:
                return SQL_NONSCROLLABLE == value;
            default:
                // Attributes without a case have no restriction at this level, so any non-null
                // value passes.
                return true;
            }
        }

        // Sorts a value into one of four outcomes without acting on it; ApplyJudgement turns the
        // outcome into a warning or an exception. The order matters: supported values leave first,
        // so the switch below sees only those the layer can't honour.
        StatementAttributes::ValueOutcome StatementAttributes::JudgeValue(int in_attribute,
                                                                          AttributeData const* in_value)
        {
            if (IsValueSupported(in_attribute, in_value))
            {
                return ValueOutcome::STORE;
            }
            if (nullptr == in_value)
            {
                return ValueOutcome::INVALID;
            }
            uint64_t const value = WidenedValue(*in_value);
            switch (in_attribute)
            {
            case SQL_ATTR_CURSOR_TYPE:
                // The value is unsigned and forward-only (0) has already returned, so this accepts
                // 1 to 3. A static cursor (3) is substituted, while 4 is no cursor type and is
                // invalid.
                return (value <= SQL_CURSOR_STATIC) ? ValueOutcome::SUBSTITUTE : ValueOutcome::INVALID;
            case SQL_ATTR_CONCURRENCY:
                // Read-only (1) has already returned as supported. Lock, row version and values (2
                // to 4) are substituted; 0 and 5 are invalid.
                return ((SQL_CONCUR_LOCK <= value) && (value <= SQL_CONCUR_VALUES)) ? ValueOutcome::SUBSTITUTE
                                                                                    : ValueOutcome::INVALID;
            case SQL_ATTR_USE_BOOKMARKS:
                // Bookmarks and scrollable cursors are real ODBC values that have no close
                // replacement here, so they raise "not implemented" rather than a warning or
                // "invalid value".
                return ((SQL_UB_ON == value) || (SQL_UB_VARIABLE == value)) ? ValueOutcome::NOT_IMPLEMENTED
                                                                            : ValueOutcome::INVALID;
            case SQL_ATTR_CURSOR_SCROLLABLE:
                return (SQL_SCROLLABLE == value) ? ValueOutcome::NOT_IMPLEMENTED : ValueOutcome::INVALID;
            default:
                return ValueOutcome::INVALID;
            }
        }

        // Returns true when the caller should store the value, and false when the value already in
        // place should stay. Invalid and unimplemented values leave by exception.
        bool StatementAttributes::ApplyJudgement(int in_attribute, AttributeData const* in_value,
                                                 Support::IWarningListener* in_warningListener)
        {
            switch (JudgeValue(in_attribute, in_value))
            {
            case ValueOutcome::STORE:
                return true;
            case ValueOutcome::SUBSTITUTE:
                // Nothing needs storing: substitution happens only for cursor type and
                // concurrency, whose single supported value is also their default and so is what
                // the store already holds. Asking for a static cursor gives the warning and leaves
                // forward-only in place.
                PostValueChanged(in_warningListener);
                return false;
            case ValueOutcome::NOT_IMPLEMENTED:
                KDTHROW(FeatureNotImplemented());
            case ValueOutcome::INVALID:
                break;
            }
            KDTHROW(InvalidAttrVal());
        }

        // Returns a new object that the caller must take over; SetODBCAttrDefaults gives it
        // straight to Store.
        AttributeData* StatementAttributes::GetNewODBCSpecDefaultValue(int in_attribute)
        {
            switch (in_attribute)
            {
            case SQL_ATTR_CURSOR_SENSITIVITY:
            case SQL_ATTR_CURSOR_SCROLLABLE:
            case SQL_ATTR_QUERY_TIMEOUT:
            case SQL_ATTR_MAX_ROWS:
            case SQL_ATTR_NOSCAN:
            case SQL_ATTR_MAX_LENGTH:
            case SQL_ATTR_ASYNC_ENABLE:
            case SQL_ATTR_CURSOR_TYPE:
            case SQL_ATTR_USE_BOOKMARKS:
            case SQL_ATTR_ROW_NUMBER:
            case SQL_ATTR_ENABLE_AUTO_IPD:
            case SQL_ATTR_METADATA_ID:
                return AttributeData::MakeNewUIntNativeAttributeData(0);
            case SQL_ATTR_CONCURRENCY:
            case SQL_ROWSET_SIZE:
            case SQL_ATTR_RETRIEVE_DATA:
                return AttributeData::MakeNewUIntNativeAttributeData(1);
            default:
                // An attribute added to the ODBC-only set without a default here makes the
                // construction of a statement fail, unless the connection supplies a supported
                // value.
                KDTHROW(ODBCInternalException(kadro_wstring("ObtainDefaultStmtAttrValueFailed")));
            }
        }

        StatementAttributes::StatementAttributes(IStatementContext& in_statement) :
            Attributes(&in_statement.GetDiagManager()), m_statement(in_statement),
            m_connAttributes(in_statement.GetConnectionAttributes())
        {
            // Defaults go in before the listener is registered, so a change from the connection
            // finds a filled store.
            SetODBCAttrDefaults();
            SetDAZStmtPropDefaults();
            m_connAttributes.RegisterListener(this);
            try
            {
                // Comes last, so a nonzero default timeout replaces one inherited through the
                // connection-level attributes. It travels as an integer inside the pointer, as an
                // application would pass it: 30 becomes the pointer value 30.
                uint64_t const timeout = m_statement.GetDefaultQueryTimeout();
                if (0 != timeout)
                {
                    SetAttribute(SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
                }
            }
            catch (...)
            {
                // The destructor does not run for an object whose constructor throws, so the
                // registration must be undone here; otherwise the connection would go on notifying
                // a dead object.
                m_connAttributes.UnregisterListener(this);
                throw;
            }
        }

        StatementAttributes::~StatementAttributes()
        {
            LeaveConnection();
        }

        // Ends the flow of connection-level changes into this statement. The connection's store
        // must still exist at this point, because the registration is removed from it.
        void StatementAttributes::LeaveConnection()
        {
            m_connAttributes.UnregisterListener(this);
        }

        void StatementAttributes::SetODBCAttrDefaults()
        {
            IConnectionContext& connection = m_statement.GetConnection();
            AttributeData const* autoIpd =
                FindConnectionProperty(*connection.GetDAZConnection(), DAZ::DAZ_CONN_AUTO_IPD);
            // Automatic IPD population starts on only when the data store reports the property as
            // 1 and the connection's semantics want it by default. A missing property means off.
            bool const enableAutoIpd = (nullptr != autoIpd) && (1 == WidenedValue(*autoIpd)) &&
                                       connection.GetSemantics().EnableAutoIPDByDefault(*connection.GetDAZConnection());
            Store(SQL_ATTR_ENABLE_AUTO_IPD, AttributeData::MakeNewUIntNativeAttributeData(enableAutoIpd ? 1 : 0));

            for (int attribute : StatementAttributesInfo::s_instance.GetODBCOnlyAttributes())
            {
                // Already decided above; going through the loop would overwrite that result with
                // the connection's value or with 0.
                if (SQL_ATTR_ENABLE_AUTO_IPD == attribute)
                {
                    continue;
                }
                AttributeData const* atConnection = m_connAttributes.GetODBCAttribute(attribute);
                // A connection value that statements can't honour is passed over without a
                // warning, and the statement starts with the specification's default.
                if ((nullptr != atConnection) && IsValueSupported(attribute, atConnection))
                {
                    // The connection keeps SQL_ATTR_METADATA_ID in 4 bytes; statements read it in 8.
                    Store(attribute, AttributeData::MakeNewUIntNativeAttributeData(WidenedValue(*atConnection)));
                }
                else
                {
                    Store(attribute, GetNewODBCSpecDefaultValue(attribute));
                }
            }
        }

        // Copies statement attributes set on the connection into the data store statement. Where
        // the connection has no value, the data store's own default is left alone.
        void StatementAttributes::SetDAZStmtPropDefaults()
        {
            DAZ::IStatement& statement = m_statement.GetDAZStatement();
            for (int attribute : StatementAttributesInfo::s_instance.GetDAZOnlyAttributes())
            {
                DAZ::DAZStmtPropertyKey key;
                if (!DAZ::DAZStmtProperties::MapStmtAttrKeyToDAZStmtPropKey(attribute, key))
                {
                    continue;
                }
                AttributeData const* atConnection = m_connAttributes.GetConnectionLevelStatementAttribute(attribute);
                if (nullptr == atConnection)
                {
                    continue;
                }
                // SetProperty takes the object over, while the connection must keep its value for
                // later statements, hence the clone. If the value is refused, the AutoPtr frees
                // the copy and the data store's default stays.
                AutoPtr<AttributeData> copy(atConnection->Clone());
                if (statement.IsValueSupported(key, copy.Get()))
                {
                    statement.SetProperty(key, copy.Detach());
                }
            }
        }

        void StatementAttributes::GetAttribute(int in_attribute, void* out_value, int in_bufferLength,
                                               int* out_stringLength)
        {
            CriticalSectionGuard guard(m_criticalSection);
            // Descriptor attributes are answered first because their values live in the current
            // descriptors, not in this store or the data store statement.
            if (StatementAttributesInfo::s_instance.IsDescHeaderAttribute(in_attribute))
            {
                GetDescHeaderAttr(in_attribute, out_value, out_stringLength);
                return;
            }
            if (StatementAttributesInfo::s_instance.IsDescHandleAttribute(in_attribute))
            {
                GetDescHandleAttr(in_attribute, out_value);
                return;
            }
            ExtractAttrData(&m_statement.GetDiagManager(), *GetAttributeData(in_attribute), in_bufferLength, out_value,
                            out_stringLength);
        }

        // Has no branch for descriptor attributes, unlike the overload that copies into a buffer.
        // The guard covers the lookup only, not the use of the returned pointer.
        AttributeData const* StatementAttributes::GetAttribute(int in_attribute)
        {
            CriticalSectionGuard guard(m_criticalSection);
            return GetAttributeData(in_attribute);
        }

        // Expects m_criticalSection to be held. The layer's own attributes come first, then
        // properties with a data store key, then custom ones, and an identifier that fits none of
        // these is refused.
        AttributeData const* StatementAttributes::GetAttributeData(int in_attribute)
        {
            if (StatementAttributesInfo::s_instance.IsNonDAZAttribute(in_attribute))
            {
                Support::AutoValueMap<int32_t, AttributeData>::const_iterator found = m_attributes.find(in_attribute);
                if (m_attributes.end() == found)
                {
                    KDTHROW(NoDataException(kadro_wstring("AttrValNotFound")));
                }
                return found->second;
            }
            DAZ::DAZStmtPropertyKey key;
            if (DAZ::DAZStmtProperties::MapStmtAttrKeyToDAZStmtPropKey(in_attribute, key))
            {
                return m_statement.GetDAZStatement().GetProperty(key);
            }
            if (m_statement.GetDAZStatement().IsCustomProperty(in_attribute))
            {
                return m_statement.GetDAZStatement().GetCustomProperty(in_attribute);
            }
            KDTHROW(InvalidAttrIdent(in_attribute));
        }

        void StatementAttributes::Store(int in_attribute, AttributeData* in_value)
        {
            // The map owns the object from here on, so in_value may still be read below but must
            // not be deleted by the caller.
            m_attributes.TakeOwnership(in_attribute, in_value);
            if (SQL_ATTR_CURSOR_TYPE == in_attribute)
            {
                // Keeps an atomic copy of the cursor type, which can be read without taking the
                // lock. Relaxed order is enough for the number alone and promises nothing about
                // other members.
                m_cursorType.store(in_value->GetUIntNativeValue(), std::memory_order_relaxed);
            }
        }

        // Every check that can refuse the call runs before the value is handed over, so a refusal
        // leaves the old value in place. Descriptor attributes return early and are not announced
        // to the listeners.
        void StatementAttributes::SetAttribute(int in_attribute, void* in_value, int in_length)
        {
            if (kadro_trace_mode)
            {
                kadro_trace(4, __func__, TRACE_SOURCE, __LINE__, "Entering function");
            }
            Support::ILogger* log = m_statement.GetLog();
            if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_TRACE))
            {
                log->LogFunctionEntrance("Kadro::ODBC", "StatementAttributes", "SetAttribute");
            }

            CriticalSectionGuard guard(m_criticalSection);
            StatementAttributesInfo const& info = StatementAttributesInfo::s_instance;
            // Integer attributes arrive in the pointer's own bits, so the checks below compare
            // this number and never dereference in_value.
            uint64_t const integer = reinterpret_cast<uintptr_t>(in_value);

            // Only switching on needs support from the data store; switching off is accepted
            // without asking.
            if ((SQL_ATTR_ASYNC_ENABLE == in_attribute) && (SQL_ASYNC_ENABLE_ON == integer))
            {
                AttributeData const* mode = m_statement.GetConnection().GetInfo(INFO_ASYNC_MODE);
                if ((nullptr == mode) || (0 == WidenedValue(*mode)))
                {
                    KDTHROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                                    kadro_wstring("SetAsyncEnabNotSupported")));
                }
            }
            // Which implementation descriptors a statement uses is fixed; an application can read
            // their handles but not replace them. This also means that SetDescHandleAttr sees only
            // the ARD and APD.
            if ((SQL_ATTR_IMP_ROW_DESC == in_attribute) || (SQL_ATTR_IMP_PARAM_DESC == in_attribute))
            {
                KDTHROW(Support::ErrorException(Support::DIAG_HY017, Support::ODBC_ERROR,
                                                kadro_wstring("CannotSetImpDescHandle")));
            }
            // The row number follows the cursor and can only be read.
            if (SQL_ATTR_ROW_NUMBER == in_attribute)
            {
                KDTHROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR,
                                                kadro_wstring("CannotSetReadOnlyAttr")));
            }
            // A rowset of no rows would make every fetch succeed with nothing: a read loop never ends.
            if (((SQL_ATTR_ROW_ARRAY_SIZE == in_attribute) || (SQL_ROWSET_SIZE == in_attribute)) && (0 == integer))
            {
                KDTHROW(InvalidAttrVal());
            }
            // Must come before the kind lookup and conversion, because descriptor fields take the
            // raw argument and not an AttributeData.
            if (info.IsDescHeaderAttribute(in_attribute))
            {
                SetDescHeaderAttr(in_attribute, in_value);
                return;
            }
            if (info.IsDescHandleAttribute(in_attribute))
            {
                SetDescHandleAttr(in_attribute, in_value);
                return;
            }
            if (SQL_ATTR_ENABLE_AUTO_IPD == in_attribute)
            {
                AttributeData const* autoIpd =
                    FindConnectionProperty(*m_statement.GetConnection().GetDAZConnection(), DAZ::DAZ_CONN_AUTO_IPD);
                // Stricter than the constructor, which reads a missing property as "off": here the
                // application has asked explicitly, and the request can't be checked without it.
                if (nullptr == autoIpd)
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("ObtainCheckingConnAttrFailed")));
                }
                // With the property at 0, only switching on is refused; setting SQL_FALSE still
                // goes through.
                if ((0 == WidenedValue(*autoIpd)) && (SQL_TRUE == integer))
                {
                    KDTHROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                                    kadro_wstring("AutoPopIpdNotSupported")));
                }
            }

            DAZ::IStatement& statement = m_statement.GetDAZStatement();
            // The kind comes from the layer for standard attributes and from the data store for
            // custom ones. It decides how MakeNewAttrData reads in_value and in_length, so an
            // unknown identifier must be refused first.
            AttributeType kind;
            if (info.IsStatementAttribute(in_attribute))
            {
                kind = info.GetAttributeType(in_attribute);
            }
            else if (statement.IsCustomProperty(in_attribute))
            {
                kind = statement.GetCustomPropertyType(in_attribute);
            }
            else
            {
                if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_INFO))
                {
                    log->LogInfo("Kadro::ODBC", "StatementAttributes", "SetAttribute", "Invalid attribute: %d",
                                 in_attribute);
                }
                KDTHROW(InvalidAttrIdent(in_attribute));
            }

            // Owned here until one of the Detach calls below, so an exception thrown before then
            // frees the value.
            AutoPtr<AttributeData> value(MakeNewAttrData(in_value, kind, in_length));

            if (info.IsNonDAZAttribute(in_attribute))
            {
                if (!ApplyJudgement(in_attribute, value.Get(), m_warningListener))
                {
                    // The value was substituted: the warning is posted, the old value stays, and
                    // the listeners are not told of a change.
                    return;
                }
                // Has to be read before Detach, which leaves the AutoPtr empty.
                bool const asyncOn = (SQL_ATTR_ASYNC_ENABLE == in_attribute) && (1 == WidenedValue(*value));
                Store(in_attribute, value.Detach());
                if (SQL_ATTR_ASYNC_ENABLE == in_attribute)
                {
                    // The task frame reads this switch rather than the map, so both must change
                    // together. The switch follows the store, so a value refused above never
                    // reaches it.
                    m_statement.SetAsyncEnabled(asyncOn);
                }
            }
            else
            {
                DAZ::DAZStmtPropertyKey key;
                if (DAZ::DAZStmtProperties::MapStmtAttrKeyToDAZStmtPropKey(in_attribute, key))
                {
                    if (!statement.IsValueSupported(key, value.Get()))
                    {
                        if (!info.IsModifiableAttribute(in_attribute))
                        {
                            KDTHROW(InvalidAttrVal());
                        }
                        // The data store may offer a near value in place of one it can't take. If
                        // 500 is asked for and 100 is offered, the warning is posted and 100 is
                        // set; with no offer the call fails as an invalid value.
                        AutoPtr<AttributeData> similar(statement.GetNewSimilarValue(key, value.Get()));
                        if (similar.IsNull())
                        {
                            KDTHROW(InvalidAttrVal());
                        }
                        value = std::move(similar);
                        PostValueChanged(m_warningListener);
                    }
                    statement.SetProperty(key, value.Detach());
                }
                else
                {
                    // Custom attributes have no property key; the attribute identifier itself
                    // names them to the data store.
                    statement.SetCustomProperty(in_attribute, value.Detach());
                }
            }

            // Listeners get the application's original arguments, even when a similar value was
            // set instead. They are called with this store's lock still held.
            NotifyAttributeChanged(in_attribute, in_value, in_length);
        }

        void StatementAttributes::SetDescHeaderAttr(int in_attribute, void* in_value)
        {
            HeaderField const& field = FindHeaderField(in_attribute);
            if (field.isInteger)
            {
                // The descriptor reads integers through an address, so the number is moved from
                // the pointer's bits into a local that lives for the length of the call. A row
                // array size of 100 arrives as the pointer value 100 and is passed on as the
                // address of an SQLULEN holding 100.
                SQLULEN integer = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(in_value));
                m_statement.SetDescHeaderField(field.descriptor, field.field, &integer);
                return;
            }
            m_statement.SetDescHeaderField(field.descriptor, field.field, in_value);
        }

        void StatementAttributes::GetDescHeaderAttr(int in_attribute, void* out_value, int* out_stringLength)
        {
            HeaderField const& field = FindHeaderField(in_attribute);
            // Reads whichever descriptor is current, so after an explicit ARD has been set, the
            // row array size reported is the one in that descriptor.
            m_statement.GetDescHeaderField(field.descriptor, field.field, out_value, out_stringLength);
        }

        void StatementAttributes::SetDescHandleAttr(int in_attribute, void* in_handle)
        {
            IStatementContext::DescriptorKind const kind = HandleKind(in_attribute);
            if (nullptr == in_handle)
            {
                m_statement.UseAppDescriptor(kind, nullptr);
                return;
            }
            switch (m_statement.FindAppDescriptor(kind, in_handle))
            {
            case IStatementContext::OWN_IMPLICIT:
                // Naming the statement's own implicit descriptor means the same as passing null:
                // both drop an explicit descriptor and go back to the implicit one.
                m_statement.UseAppDescriptor(kind, nullptr);
                return;
            case IStatementContext::EXPLICIT_SAME_CONNECTION:
                m_statement.UseAppDescriptor(kind, in_handle);
                return;
            case IStatementContext::OTHER_IMPLICIT:
                // An implicit descriptor belongs to the statement and the role it was created for,
                // so it can't be shared or used for the other kind.
                KDTHROW(Support::ErrorException(Support::DIAG_HY017, Support::ODBC_ERROR,
                                                kadro_wstring("ImplicitAppDescHandleNotOrig")));
            case IStatementContext::EXPLICIT_OTHER_CONNECTION:
                KDTHROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                                                kadro_wstring("ExplAppDescHandleNotFromSameConn")));
            default:
                // Not an application descriptor at all (freed, or another kind of handle).
                KDTHROW(InvalidAttrVal());
            }
        }

        void StatementAttributes::GetDescHandleAttr(int in_attribute, void* out_value)
        {
            void* handle = m_statement.GetDescHandle(HandleKind(in_attribute));
            if (nullptr != out_value)
            {
                // Writes a full pointer's worth of bytes and needs no particular alignment of the
                // buffer. A null buffer is accepted and nothing is written.
                std::memcpy(out_value, &handle, sizeof(handle));
            }
        }

        void StatementAttributes::AttributeChanged(int in_attribute, void* in_value, int in_length)
        {
            StatementAttributesInfo const& info = StatementAttributesInfo::s_instance;
            // Only attributes that belong to statements are taken over; other connection
            // attributes are ignored. An asynchronous switch set on the connection does not alter
            // statements that already exist.
            if ((SQL_ATTR_ASYNC_ENABLE != in_attribute) &&
                (info.IsNonDAZAttribute(in_attribute) || info.IsDAZOnlyAttribute(in_attribute)))
            {
                // Goes through the full checks again, so a value this statement can't take throws
                // back into the connection's notification.
                SetAttribute(in_attribute, in_value, in_length);
            }
        }

        bool StatementAttributes::IsCustomAttribute(int in_attribute)
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_statement.GetDAZStatement().IsCustomProperty(in_attribute);
        }

        AttributeType StatementAttributes::GetCustomAttributeType(int in_attribute)
        {
            {
                CriticalSectionGuard guard(m_criticalSection);
                // Asking for the type of an attribute the data store doesn't list as custom is an
                // error for the caller and never reaches GetCustomPropertyType.
                if (!m_statement.GetDAZStatement().IsCustomProperty(in_attribute))
                {
                    KDTHROW(InvalidAttrIdent(in_attribute));
                }
            }
            return m_statement.GetDAZStatement().GetCustomPropertyType(in_attribute);
        }
    }
}
