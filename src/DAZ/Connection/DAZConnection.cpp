/*
 * Keeps what connections have in common: a map of typed properties, the factories and utilities
 * for SQL and C types, and helpers for reading and checking connection settings. The constructor
 * loads the default properties if asked and then builds the type system; Reset loads the defaults
 * again but keeps the type system. Some values are worked out on first request and remembered by a
 * flag, which Reset clears. m_lock guards the locale, the application encoding and the metadata
 * filter factory, while the bulk converter factory has a lock of its own.
 */
#include "DAZ/DAZConnection.h"

#include "DAZ/DAZConnProperties.h"
#include "DAZ/DAZDefaultMetadataFilterFactory.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZExceptionUtilities.h"
#include "DAZ/DAZPropertyUtilities.h"
#include "DAZ/DAZSqlToCBulkConverterFactory.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Support/UtilityFactory.h"

#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The defaults that are plain values, grouped by kind and value. The capability groups
            /// (catalogs, schemas, procedures, read-only) and the values taken from elsewhere are
            /// set apart.
            struct DefaultGroup
            {
                // Selects the type of AttributeData to make, and so whether number or text holds
                // the value.
                AttributeType kind;
                // Holds the value of each numeric kind as unsigned; MakeValue casts it to the
                // final type. String groups pass 0 here, which is not read.
                uint32_t number;
                // Used by ATTR_WSTRING groups alone. Numeric groups pass nullptr, which MakeValue
                // does not look at.
                char const* text;
                std::vector<DAZConnPropertyKey> keys;
            };

            // Takes the keys by value and moves them on, so the list built from the braces in the
            // table is not copied again here.
            DefaultGroup Group(AttributeType in_kind, uint32_t in_number, char const* in_text,
                               std::vector<DAZConnPropertyKey> in_keys)
            {
                return DefaultGroup{in_kind, in_number, in_text, std::move(in_keys)};
            }

            // Builds the table on the first call and returns the same vector afterwards. To change
            // a default, move its key to the group with the right kind and value. The kind matters
            // as much as the number: 0 as ATTR_UINT16 and 0 as ATTR_UINT32 become different
            // attribute types. A key listed in two groups would end with the later group's value,
            // since SetDefaultPropertyValues walks the groups in order.
            std::vector<DefaultGroup> const& DefaultGroups()
            {
                // One table for the process; read-only once built.
                static std::vector<DefaultGroup> const s_groups = {
                    Group(ATTR_WSTRING, 0, "Y",
                          {DAZ_CONN_ACCESSIBLE_PROCEDURES, DAZ_CONN_ACCESSIBLE_TABLES, DAZ_CONN_COLUMN_ALIAS,
                           DAZ_CONN_DESCRIBE_PARAMETER, DAZ_CONN_EXPRESSIONS_IN_ORDERBY, DAZ_CONN_LIKE_ESCAPE_CLAUSE,
                           DAZ_CONN_MULTIPLE_ACTIVE_TXN, DAZ_CONN_OUTER_JOINS}),
                    Group(ATTR_WSTRING, 0, "N",
                          {DAZ_CONN_INTEGRITY, DAZ_CONN_MAX_ROW_SIZE_INCLUDES_LONG, DAZ_CONN_MULT_RESULT_SETS,
                           DAZ_CONN_ORDER_BY_COLUMNS_IN_SELECT, DAZ_CONN_ROW_UPDATES}),
                    Group(ATTR_WSTRING, 0, "",
                          {DAZ_CONN_CURRENT_CATALOG, DAZ_CONN_KEYWORDS, DAZ_CONN_SERVER_NAME,
                           DAZ_CONN_SPECIAL_CHARACTERS, DAZ_CONN_USER_NAME, DAZ_CONN_CONNECTION_STRING,
                           DAZ_CONN_TRANSLATE_LIB}),
                    Group(ATTR_WSTRING, 0, ".", {DAZ_CONN_CATALOG_NAME_SEPARATOR}),
                    Group(ATTR_WSTRING, 0, "\"", {DAZ_CONN_IDENTIFIER_QUOTE_CHAR}),
                    Group(ATTR_WSTRING, 0, "\\", {DAZ_CONN_SEARCH_PATTERN_ESCAPE}),
                    Group(ATTR_WSTRING, 0, "TEXT", {DAZ_CONN_DBMS_NAME}),
                    Group(ATTR_WSTRING, 0, "00.00.0000", {DAZ_CONN_DBMS_VER}),
                    Group(ATTR_WSTRING, 0, "table", {DAZ_CONN_TABLE_TERM}),
                    Group(ATTR_INT16, 1, nullptr, {DAZ_CONN_ODBC_SQL_CONFORMANCE, DAZ_CONN_REFRESH_MODEL}),
                    Group(ATTR_INT32, 0, nullptr, {DAZ_CONN_ANSI_APP}),
                    Group(ATTR_UINT16, 0, nullptr,
                          {DAZ_CONN_ADVANCED_CURSOR_TYPES, DAZ_CONN_CONCAT_NULL_BEHAVIOR, DAZ_CONN_MAX_CATALOG_NAME_LEN,
                           DAZ_CONN_MAX_COLUMN_NAME_LEN, DAZ_CONN_MAX_COLUMNS_IN_GROUP_BY,
                           DAZ_CONN_MAX_COLUMNS_IN_INDEX, DAZ_CONN_MAX_COLUMNS_IN_ORDER_BY,
                           DAZ_CONN_MAX_COLUMNS_IN_SELECT, DAZ_CONN_MAX_COLUMNS_IN_TABLE,
                           DAZ_CONN_MAX_CONCURRENT_ACTIVITIES, DAZ_CONN_MAX_CURSOR_NAME_LEN,
                           DAZ_CONN_MAX_PROCEDURE_NAME_LEN, DAZ_CONN_MAX_TABLE_NAME_LEN, DAZ_CONN_MAX_TABLES_IN_SELECT,
                           DAZ_CONN_MAX_USER_NAME_LEN, DAZ_CONN_NON_NULLABLE_COLUMNS, DAZ_CONN_TXN_CAPABLE,
                           DAZ_CONN_SHOULD_COMPRESS}),
                    Group(ATTR_UINT16, 1, nullptr,
                          {DAZ_CONN_CATALOG_LOCATION, DAZ_CONN_CURSOR_COMMIT_BEHAVIOR,
                           DAZ_CONN_CURSOR_ROLLBACK_BEHAVIOR, DAZ_CONN_NULL_COLLATION}),
                    Group(ATTR_UINT16, 2, nullptr, {DAZ_CONN_CORRELATION_NAME, DAZ_CONN_GROUP_BY}),
                    Group(ATTR_UINT16, 3, nullptr, {DAZ_CONN_QUOTED_IDENTIFIER_CASE}),
                    Group(ATTR_UINT16, 4, nullptr, {DAZ_CONN_IDENTIFIER_CASE}),
                    Group(ATTR_UINT16, 255, nullptr, {DAZ_CONN_MAX_IDENTIFIER_LEN}),
                    Group(ATTR_UINT32, 1, nullptr,
                          {DAZ_CONN_ALTER_DOMAIN, DAZ_CONN_AUTO_IPD, DAZ_CONN_AUTOCOMMIT,
                           DAZ_CONN_TRANSACTION_ISOLATION, DAZ_CONN_DEFAULT_TXN_ISOLATION,
                           DAZ_CONN_PARAM_ARRAY_ROW_COUNTS, DAZ_CONN_SQL_CONFORMANCE, DAZ_CONN_TXN_ISOLATION_OPTION}),
                    Group(ATTR_UINT32, 3, nullptr,
                          {DAZ_CONN_CONVERT_FUNCTIONS, DAZ_CONN_UNION, DAZ_CONN_PARAM_ARRAY_SELECTS}),
                    Group(ATTR_UINT32, 6, nullptr, {DAZ_CONN_SQL92_STRING_FUNCTIONS}),
                    Group(ATTR_UINT32, 7, nullptr,
                          {DAZ_CONN_INSERT_STATEMENT, DAZ_CONN_SYSTEM_FUNCTIONS, DAZ_CONN_SQL92_DATETIME_FUNCTIONS}),
                    Group(ATTR_UINT32, 0xD, nullptr, {DAZ_CONN_SQL92_VALUE_EXPRESSIONS}),
                    Group(ATTR_UINT32, 0xF, nullptr, {DAZ_CONN_SQL92_ROW_VALUE_CONSTRUCTOR}),
                    Group(ATTR_UINT32, 0x10, nullptr, {DAZ_CONN_SQL92_GRANT, DAZ_CONN_SQL92_REVOKE}),
                    Group(ATTR_UINT32, 0x1F, nullptr, {DAZ_CONN_SUBQUERIES}),
                    Group(ATTR_UINT32, 0x7F, nullptr, {DAZ_CONN_AGGREGATE_FUNCTIONS, DAZ_CONN_OJ_CAPABILITIES}),
                    Group(ATTR_UINT32, 0x100, nullptr, {DAZ_CONN_ALTER_TABLE}),
                    Group(ATTR_UINT32, 0x15A, nullptr, {DAZ_CONN_SQL92_RELATIONAL_JOIN_OPERATORS}),
                    Group(ATTR_UINT32, 0x1FF, nullptr,
                          {DAZ_CONN_TIMEDATE_ADD_INTERVALS, DAZ_CONN_TIMEDATE_DIFF_INTERVALS}),
                    Group(ATTR_UINT32, 4096, nullptr, {DAZ_CONN_PACKET_SIZE}),
                    Group(ATTR_UINT32, 0x3F07, nullptr, {DAZ_CONN_SQL92_PREDICATES}),
                    Group(ATTR_UINT32, 0xFFFF, nullptr, {DAZ_CONN_DATETIME_LITERALS}),
                    Group(ATTR_UINT32, 0x77FFF, nullptr, {DAZ_CONN_STRING_FUNCTIONS}),
                    Group(ATTR_UINT32, 0xFFFFF, nullptr, {DAZ_CONN_TIMEDATE_FUNCTIONS}),
                    Group(ATTR_UINT32, 0xFFFFFF, nullptr, {DAZ_CONN_NUMERIC_FUNCTIONS}),
                    Group(ATTR_UINT32, 0xE28F01, nullptr, {DAZ_CONN_SUPPORTED_SQL_DATE_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xE30F01, nullptr, {DAZ_CONN_SUPPORTED_SQL_TIME_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xE38F01, nullptr, {DAZ_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xE40F01, nullptr,
                          {DAZ_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS,
                           DAZ_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xE47FFF, nullptr, {DAZ_CONN_SUPPORTED_SQL_BIT_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xE86F1F, nullptr, {DAZ_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xF06F1F, nullptr, {DAZ_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xF863FF, nullptr,
                          {DAZ_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS}),
                    Group(ATTR_UINT32, 0xF87FFF, nullptr,
                          {DAZ_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS,
                           DAZ_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS,
                           DAZ_CONN_SUPPORTED_SQL_REAL_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS,
                           DAZ_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS}),
                    Group(ATTR_UINT32, 0x1E00F01, nullptr, {DAZ_CONN_SUPPORTED_SQL_GUID_CONVERSIONS}),
                    Group(ATTR_UINT32, 0x1FBF3FF, nullptr,
                          {DAZ_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS,
                           DAZ_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS}),
                    Group(ATTR_UINT32, 0x1FFFFFF, nullptr,
                          {DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS,
                           DAZ_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, DAZ_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS}),
                    Group(ATTR_UINT32, 0, nullptr,
                          {DAZ_CONN_BOOKMARK_PERSISTENCE,
                           DAZ_CONN_CONNECTION_DEAD,
                           DAZ_CONN_CONNECTION_TIMEOUT,
                           DAZ_CONN_LOGIN_TIMEOUT,
                           DAZ_CONN_CREATE_ASSERTION,
                           DAZ_CONN_CREATE_CHARACTER_SET,
                           DAZ_CONN_CREATE_COLLATION,
                           DAZ_CONN_CREATE_DOMAIN,
                           DAZ_CONN_CREATE_SCHEMA,
                           DAZ_CONN_CREATE_TABLE,
                           DAZ_CONN_CREATE_TRANSLATION,
                           DAZ_CONN_CREATE_VIEW,
                           DAZ_CONN_DDL_INDEX,
                           DAZ_CONN_DROP_ASSERTION,
                           DAZ_CONN_DROP_CHARACTER_SET,
                           DAZ_CONN_DROP_COLLATION,
                           DAZ_CONN_DROP_DOMAIN,
                           DAZ_CONN_DROP_SCHEMA,
                           DAZ_CONN_DROP_TABLE,
                           DAZ_CONN_DROP_TRANSLATION,
                           DAZ_CONN_DROP_VIEW,
                           DAZ_CONN_INDEX_KEYWORDS,
                           DAZ_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS,
                           DAZ_CONN_MAX_BINARY_LITERAL_LEN,
                           DAZ_CONN_MAX_CHAR_LITERAL_LEN,
                           DAZ_CONN_MAX_INDEX_SIZE,
                           DAZ_CONN_MAX_ROW_SIZE,
                           DAZ_CONN_MAX_STATEMENT_LEN,
                           DAZ_CONN_BATCH_ROW_COUNT,
                           DAZ_CONN_BATCH_SUPPORT,
                           DAZ_CONN_DYNAMIC_CURSOR_ATTRIBUTES1,
                           DAZ_CONN_DYNAMIC_CURSOR_ATTRIBUTES2,
                           DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
                           DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2,
                           DAZ_CONN_INFO_SCHEMA_VIEWS,
                           DAZ_CONN_KEYSET_CURSOR_ATTRIBUTES1,
                           DAZ_CONN_KEYSET_CURSOR_ATTRIBUTES2,
                           DAZ_CONN_STATIC_CURSOR_ATTRIBUTES1,
                           DAZ_CONN_STATIC_CURSOR_ATTRIBUTES2,
                           DAZ_CONN_SQL92_FOREIGN_KEY_DELETE_RULE,
                           DAZ_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE,
                           DAZ_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS,
                           DAZ_CONN_MAX_PARAMSET_COUNT,
                           DAZ_CONN_TRANSLATE_OPTION,
                           DAZ_CONN_RETURN_ESCAPE_CLAUSE,
                           DAZ_CONN_ALLOW_CURSOR_ABANDONMENT,
                           DAZ_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR,
                           DAZ_CONN_STOP_ON_ERROR,
                           DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT}),
                    Group(ATTR_UINT_NATIVE, 0, nullptr, {DAZ_CONN_QUIET_MODE, DAZ_CONN_CURSOR_SENSITIVITY}),
                };
                return s_groups;
            }

            // Makes a new attribute that the caller must own. ATTR_UINT16 with 255, the group of
            // DAZ_CONN_MAX_IDENTIFIER_LEN, becomes MakeNewUInt16AttributeData(255). It is called
            // once for each key and not once for each group, because the connection owns each
            // property's value separately.
            AttributeData* MakeValue(DefaultGroup const& in_group)
            {
                switch (in_group.kind)
                {
                case ATTR_WSTRING:
                    return AttributeData::MakeNewWStringAttributeData(kadro_wstring(in_group.text));
                case ATTR_INT16:
                    return AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(in_group.number));
                case ATTR_INT32:
                    return AttributeData::MakeNewInt32AttributeData(static_cast<int32_t>(in_group.number));
                case ATTR_UINT16:
                    return AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(in_group.number));
                case ATTR_UINT32:
                    return AttributeData::MakeNewUInt32AttributeData(in_group.number);
                case ATTR_UINT_NATIVE:
                    return AttributeData::MakeNewUIntNativeAttributeData(in_group.number);
                default:
                    break;
                }
                // Reached by a kind that has no case above, so a group of a new kind needs a case
                // here as well.
                KD_ABORT("Invalid enum value %ld", static_cast<long>(in_group.kind));
            }

            /// A response asking for a setting that is missing or empty.
            void AskFor(kadro_wstring const& in_name, DAZConnSettingResponseMap& io_responses, bool in_allowEmpty,
                        ConnectionSettingStatus in_status)
            {
                // The candidate value that tells the user a setting is wanted.
                static std::vector<Variant> const s_requiredIndicatorVec = {Variant(L"?")};
                // Held by an AutoPtr until it is handed over, so an exception while it is being
                // filled does not leak it.
                AutoPtr<ConnectionSetting> setting(new ConnectionSetting(in_status));
                setting->SetLabel(in_name);
                setting->SetAllowEmpty(in_allowEmpty);
                for (Variant const& value : s_requiredIndicatorVec)
                {
                    setting->InsertValue(value);
                }
                // Stored under the setting's own name, which ties the response to the setting
                // asked for. The map owns the object from here on.
                io_responses.TakeOwnership(in_name, setting.Detach());
            }

            // Returns true, leaving io_responses alone, when the setting is present with an
            // acceptable value; otherwise it adds a request and returns false. If UID is present
            // but empty, in_allowEmpty decides: true accepts it, false asks for it. An absent
            // setting gives false whatever in_allowEmpty says.
            bool VerifySetting(kadro_wstring const& in_name, DAZConnSettingsMap const& in_settings,
                               DAZConnSettingResponseMap& io_responses, bool in_allowEmpty,
                               ConnectionSettingStatus in_status)
            {
                DAZConnSettingsMap::const_iterator found = in_settings.find(in_name);
                if (in_settings.end() != found)
                {
                    if (in_allowEmpty || !found->second.GetStringValue().empty())
                    {
                        return true;
                    }
                }
                AskFor(in_name, io_responses, in_allowEmpty, in_status);
                return false;
            }

            /// Clears the reset flag however the reset ends.
            class ResetScope
            {
            public:
                // Raises the flag at once, so it is up for exactly as long as this object lives.
                explicit ResetScope(bool& io_flag) : m_flag(io_flag) { m_flag = true; }
                ~ResetScope() { m_flag = false; }
                // A copy would share the flag, and the first of the two to be destroyed would
                // clear it while the reset was still running.
                ResetScope(ResetScope const&) = delete;
                ResetScope& operator=(ResetScope const&) = delete;

            private:
                bool& m_flag;
            };

            // Has the signature that InstallSqlToCBulkConverterFactory expects of a maker. The
            // factory is made for one connection, which is why the connection is an argument.
            AutoPtr<ISqlToCBulkConverterFactory> MakeDefaultSqlToCBulkConverterFactory(IConnection& in_connection)
            {
                return AutoPtr<ISqlToCBulkConverterFactory>(
                    new DAZSqlToCBulkConverterFactory<DefaultSqlToCBulkBuilderFuncGenerator>(in_connection));
            }
        }

        // Starts with the driver's locale and an empty data source name; the connection settings
        // may replace both on first request. With in_setDefaults false the property map starts
        // empty, and GetProperty throws for a key until it has been set.
        DAZConnection::DAZConnection(IEnvironment* in_environment, bool in_setDefaults) :
            m_environment(in_environment), m_locale(KadroSettingReader::GetDriverLocale()), m_isLocaleResolved(false),
            m_isDialogAllowed(false), m_parentWindow(nullptr), m_warningListener(nullptr), m_dataSourceName(""),
            m_isDataSourceNameRead(false), m_isBeingReset(false), m_isCCharEncodingTaken(false)
        {
            KD_ASSERT(m_environment);
            if (in_setDefaults)
            {
                // The object is still being built, so the catalog check in SetProperty reaches
                // this class's IsValidCatalog, which accepts any name, even if a derived class has
                // its own.
                SetDefaultPropertyValues();
            }
            CreateTypeSystem();
        }

        // Creates the factories and utilities for SQL and C types and links them to each other.
        // The utility factory lasts only for this call, while its products stay in members. The
        // parts must all exist before the linking starts, because they are given pointers to one
        // another.
        void DAZConnection::CreateTypeSystem()
        {
            AutoPtr<UtilityFactory> utilities = m_environment->GetParentDriver()->CreateUtilityFactory();
            KD_ASSERT(!utilities.IsNull());
            // Comes before the Create calls, so the factory knows its connection when it makes the
            // parts. The connection's constructor is still running at this point, so members of a
            // derived class do not exist yet.
            utilities->AssociateConnection(*this);
            m_sqlConverterFactory = utilities->CreateSqlConverterFactory();
            m_sqlDataFactory = utilities->CreateSqlDataFactory();
            m_sqlDataTypeUtilities = utilities->CreateSqlDataTypeUtilities();
            m_sqlTypeMetadataFactory = utilities->CreateSqlTypeMetadataFactory();
            m_sqlCDataTypeUtilities = utilities->CreateSqlCDataTypeUtilities();
            m_sqlCTypeMetadataFactory = utilities->CreateSqlCTypeMetadataFactory();
            KD_ASSERT(!m_sqlConverterFactory.IsNull() && !m_sqlDataFactory.IsNull() &&
                      !m_sqlDataTypeUtilities.IsNull() && !m_sqlTypeMetadataFactory.IsNull() &&
                      !m_sqlCDataTypeUtilities.IsNull() && !m_sqlCTypeMetadataFactory.IsNull());

            // A starting value, so that the factory has an encoding before the property is read.
            // GetSqlCTypeMetadataFactory replaces it with the property's value on first use.
            m_sqlCTypeMetadataFactory->SetCCharEncoding(kadro_wstring::s_appCharEncoding);
            // A factory that already has utilities keeps them; the connection's own are supplied
            // only where none are set. The pointer passed is bare, so ownership stays with the
            // connection. The C side below follows the same rule.
            if (nullptr == m_sqlTypeMetadataFactory->GetSqlDataTypeUtilities())
            {
                m_sqlTypeMetadataFactory->SetSqlDataTypeUtilities(m_sqlDataTypeUtilities.Get());
            }
            if (nullptr == m_sqlCTypeMetadataFactory->GetSqlCDataTypeUtilities())
            {
                m_sqlCTypeMetadataFactory->SetSqlCDataTypeUtilities(m_sqlCDataTypeUtilities.Get());
            }
            // Receives bare pointers to three parts that this connection owns, so the destructor
            // has to release it before them.
            m_typeConversionInfo.Attach(new TypeConversionInfo(
                m_sqlCDataTypeUtilities.Get(), m_sqlDataTypeUtilities.Get(), m_sqlConverterFactory.Get()));
            // Closes a loop: the conversion info needs the converter factory in its constructor,
            // so the factory can be told of the info only afterwards.
            m_sqlConverterFactory->AssociateTypeConversionInfo(*m_typeConversionInfo);
            // Built on the C metadata factory, and therefore released before it in the destructor.
            m_sqlCDataPool.Attach(new SqlCDataPool(*m_sqlCTypeMetadataFactory));
        }

        // Releases the members by hand, so that the order does not hang on how they are declared.
        // Objects that were given pointers to others go first: the conversion info before the
        // utilities and the converter factory, the pool before the C metadata factory, and each
        // metadata factory before its utilities. A new member that points to one of these has to
        // be released before it.
        DAZConnection::~DAZConnection()
        {
            m_properties.DeleteClear();
            m_metadataFilterFactory.Attach(nullptr);
            m_typeConversionInfo.Attach(nullptr);
            m_sqlCDataPool.Attach(nullptr);
            m_sqlCTypeMetadataFactory.Attach(nullptr);
            m_sqlCDataTypeUtilities.Attach(nullptr);
            m_sqlTypeMetadataFactory.Attach(nullptr);
            m_sqlDataTypeUtilities.Attach(nullptr);
            m_sqlDataFactory.Attach(nullptr);
            m_sqlConverterFactory.Attach(nullptr);
            m_bulkConverterFactory.Attach(nullptr);
        }

        SharedPtr<IMessageSource> DAZConnection::GetMessageSource()
        {
            KD_ASSERT(m_environment);
            return m_environment->GetMessageSource();
        }

        IWarningListener* DAZConnection::GetWarningListener()
        {
            return m_warningListener;
        }

        // Stores the pointer without owning it: the destructor does not delete it, so the listener
        // has to stay alive while it is registered. A later call replaces the earlier listener,
        // and nullptr removes it.
        void DAZConnection::RegisterWarningListener(IWarningListener* in_listener)
        {
            m_warningListener = in_listener;
        }

        // This class offers no transactions: begin, commit and rollback throw alike. A connection
        // that supports them needs its own version of all three.
        void DAZConnection::BeginTransaction()
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        // Replaces the contents of out_properties with clones of the connection's properties.
        // Values already in the map are deleted first, so they must have been made with new and
        // belong to the map. Afterwards the caller owns the clones and can change them without
        // touching the connection.
        void DAZConnection::ClonePropertyMap(std::map<DAZConnPropertyKey, AttributeData*>& out_properties)
        {
            for (std::map<DAZConnPropertyKey, AttributeData*>::iterator it = out_properties.begin();
                 it != out_properties.end(); ++it)
            {
                delete it->second;
            }
            out_properties.clear();
            for (AutoValueMap<DAZConnPropertyKey, AttributeData>::const_iterator it = m_properties.begin();
                 it != m_properties.end(); ++it)
            {
                // Inserting into the map can throw, so the copy stays with the AutoPtr until the
                // map has stored it. Detaching first would leak it in that case.
                AutoPtr<AttributeData> copy(it->second->Clone());
                out_properties[it->first] = copy.Get();
                copy.Detach();
            }
        }

        void DAZConnection::Commit()
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        // This class knows no custom properties, so any key throws. It belongs together with
        // SetCustomProperty and IsCustomProperty: a connection that accepts custom keys has to
        // supply all three.
        AttributeData* DAZConnection::GetCustomProperty(int32_t in_key)
        {
            KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("CustomPropNotFound"),
                                 std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
        }

        // Goes through GetCustomProperty, so here an unknown key throws before the result is
        // dereferenced.
        AttributeType DAZConnection::GetCustomPropertyType(int32_t in_key)
        {
            return GetCustomProperty(in_key)->GetType();
        }

        // Looks up the DSN setting on the first call and remembers that it did, even if the
        // setting is missing. Reset clears the flag, so the next call looks again.
        kadro_wstring const& DAZConnection::GetDataSourceName()
        {
            if (!m_isDataSourceNameRead)
            {
                Variant const* dsn = nullptr;
                if (GetOptionalSetting(kadro_wstring("DSN"), m_connectionSettings, &dsn))
                {
                    m_dataSourceName = dsn->GetWStringValue();
                }
                m_isDataSourceNameRead = true;
            }
            return m_dataSourceName;
        }

        // The first call settles the locale from the stored settings. If SetLocaleIfNeeded was
        // called earlier with other settings, that result stands and the stored ones are not
        // consulted.
        std::string const& DAZConnection::GetLocale()
        {
            SetLocaleIfNeeded(m_connectionSettings);
            return m_locale;
        }

        ILogger* DAZConnection::GetLog()
        {
            return m_environment->GetParentDriver()->GetDriverLog();
        }

        // Creates the factory on first use and keeps it. The lock covers both the test and the
        // creation, so two threads cannot each make one; CreateMetadataFilterFactory therefore
        // runs with m_lock held.
        IMetadataFilterFactory* DAZConnection::GetMetadataFilterFactory()
        {
            CriticalSectionGuard guard(m_lock);
            if (m_metadataFilterFactory.IsNull())
            {
                m_metadataFilterFactory = CreateMetadataFilterFactory();
            }
            // A creator that returns nothing is reported as an error and not passed on as null.
            // The member stays empty, so the next call tries again.
            if (m_metadataFilterFactory.IsNull())
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("GenErr1"),
                                     std::vector<kadro_wstring>{kadro_wstring(
                                         "Kadro::DAZ::DAZConnection::GetMetadataFilterFactory returned NULL")}));
            }
            return m_metadataFilterFactory.Get();
        }

        IEnvironment* DAZConnection::GetParentEnvironment()
        {
            KD_ASSERT(m_environment);
            return m_environment;
        }

        // The connection keeps ownership of the returned attribute: callers must not delete it,
        // nor count on the pointer after a Reset or a SetProperty for the same key. A key that was
        // never set throws, with its name in the message.
        AttributeData* DAZConnection::GetProperty(DAZConnPropertyKey in_key)
        {
            AutoValueMap<DAZConnPropertyKey, AttributeData>::iterator found = m_properties.find(in_key);
            if (m_properties.end() == found)
            {
                KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("DAZConnPropNotFound"),
                                     std::vector<kadro_wstring>{DAZConnProperties::GetPropertyName(in_key)}));
            }
            return found->second;
        }

        // Supplies the default maker. A connection that wants another kind of factory can pass its
        // own maker to InstallSqlToCBulkConverterFactory.
        ISqlToCBulkConverterFactory* DAZConnection::GetSqlToCBulkConverterFactory()
        {
            return InstallSqlToCBulkConverterFactory(&MakeDefaultSqlToCBulkConverterFactory);
        }

        // The first maker to give a factory decides which one the connection uses; makers passed
        // later are not called. A maker that returns null leaves nothing installed, so that call
        // returns null and a later one tries again.
        ISqlToCBulkConverterFactory*
        DAZConnection::InstallSqlToCBulkConverterFactory(SqlToCBulkConverterFactoryMaker in_maker)
        {
            // Made once and kept until the connection goes: once published it is read without the lock.
            ISqlToCBulkConverterFactory* installed = m_installedBulkConverterFactory.load(std::memory_order_acquire);
            if (nullptr != installed)
            {
                return installed;
            }
            // Being separate from m_lock, this lock lets a maker call connection methods that take
            // m_lock, such as GetLocale, without already holding it.
            CriticalSectionGuard guard(m_bulkConverterFactoryLock);
            // Tested again under the lock, because another thread may have made the factory
            // between the load above and this point.
            if (m_bulkConverterFactory.IsNull())
            {
                m_bulkConverterFactory = in_maker(*this);
                // The release store pairs with the acquire load at the top: a thread that sees the
                // pointer also sees the finished object behind it. It has to follow the assignment
                // that gives the member ownership.
                m_installedBulkConverterFactory.store(m_bulkConverterFactory.Get(), std::memory_order_release);
            }
            return m_bulkConverterFactory.Get();
        }

        SqlConverterFactory* DAZConnection::GetSqlConverterFactory()
        {
            return m_sqlConverterFactory.Get();
        }

        SqlDataFactory* DAZConnection::GetSqlDataFactory()
        {
            return m_sqlDataFactory.Get();
        }

        SqlDataTypeUtilities* DAZConnection::GetSqlDataTypeUtilities()
        {
            return m_sqlDataTypeUtilities.Get();
        }

        SqlTypeMetadataFactory* DAZConnection::GetSqlTypeMetadataFactory()
        {
            return m_sqlTypeMetadataFactory.Get();
        }

        SqlCDataTypeUtilities* DAZConnection::GetSqlCDataTypeUtilities()
        {
            return m_sqlCDataTypeUtilities.Get();
        }

        // Unlike the getters around it, this one applies DAZ_CONN_APP_CHAR_ENCODING before it
        // first hands out the factory. A later change of that property is not picked up until
        // Reset clears the flag. If the property is missing, GetProperty throws and the flag stays
        // false, so the next call tries again.
        SqlCTypeMetadataFactory* DAZConnection::GetSqlCTypeMetadataFactory()
        {
            CriticalSectionGuard guard(m_lock);
            if (!m_isCCharEncodingTaken)
            {
                // The encoding is kept as a 16-bit integer property and cast back to the
                // enumeration here; SetDefaultPropertyValues stores it with the opposite cast.
                m_sqlCTypeMetadataFactory->SetCCharEncoding(
                    static_cast<EncodingType>(GetProperty(DAZ_CONN_APP_CHAR_ENCODING)->GetInt16Value()));
                m_isCCharEncodingTaken = true;
            }
            return m_sqlCTypeMetadataFactory.Get();
        }

        TypeConversionInfo* DAZConnection::GetTypeConversionInfo()
        {
            return m_typeConversionInfo.Get();
        }

        SqlCDataPool* DAZConnection::GetSqlCDataPool()
        {
            return m_sqlCDataPool.Get();
        }

        bool DAZConnection::IsCustomProperty(int32_t)
        {
            return false;
        }

        // Recognises the user name and password settings. Other names are reported as not
        // sensitive, so a connection with further secret settings has to extend this.
        bool DAZConnection::IsSensitiveAttribute(kadro_wstring const& in_name)
        {
            return in_name.IsEqual(kadro_wstring("UID"), false) || in_name.IsEqual(kadro_wstring("PWD"), false);
        }

        // Restores the default properties and leaves the rest to DoReset. A reset must not start
        // inside another: the inner scope would clear m_isBeingReset while the outer one was still
        // at work.
        void DAZConnection::Reset()
        {
            KD_ASSERT(!m_isBeingReset);
            ResetScope scope(m_isBeingReset);
            {
                // The block releases the lock before the defaults are set and DoReset runs, so
                // neither of them is entered with m_lock held by this method.
                CriticalSectionGuard guard(m_lock);
                m_isCCharEncodingTaken = false;
                m_isLocaleResolved = false;
            }
            m_isDataSourceNameRead = false;
            // Runs with the reset flag up, so the default catalog is stored without asking
            // IsValidCatalog, which a derived class may have made stricter.
            SetDefaultPropertyValues();
            // Comes last, so that property values it sets are not overwritten by the defaults. The
            // flag is still up, so a catalog set here is not checked either.
            DoReset();
        }

        void DAZConnection::Rollback()
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        // Takes ownership of in_value although the call fails for any key, so the value is freed
        // before the throw and the caller must not delete it.
        void DAZConnection::SetCustomProperty(int32_t in_key, AttributeData* in_value)
        {
            delete in_value;
            KDTHROW(DAZException(DIAG_GENERAL_ERROR, kadro_wstring("CustomPropNotFound"),
                                 std::vector<kadro_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
        }

        // Takes ownership of in_value at once, so the value is freed if the catalog is refused.
        // The caller must not use the pointer after the call, whether it returns or throws.
        void DAZConnection::SetProperty(DAZConnPropertyKey in_key, AttributeData* in_value)
        {
            KD_ASSERT(in_value);
            AutoPtr<AttributeData> value(in_value);
            // A new current catalog has to pass IsValidCatalog before it is stored, so after a
            // refusal the earlier value is still in place.
            if ((DAZ_CONN_CURRENT_CATALOG == in_key) && !m_isBeingReset)
            {
                kadro_wstring const* catalog = value->GetWStringValue();
                // An attribute without a string is checked as an empty name, which keeps a null
                // pointer from being dereferenced.
                kadro_wstring const name = (nullptr == catalog) ? kadro_wstring() : *catalog;
                if (!IsValidCatalog(name))
                {
                    KDTHROW(InvalidCatalogException(DAZ_ERROR, kadro_wstring("InvalidCurrentCatalog"),
                                                    std::vector<kadro_wstring>{name}));
                }
            }
            m_properties.TakeOwnership(in_key, value.Detach());
        }

        // Passes the statement through unchanged. A connection whose data source speaks another
        // dialect does its translation in its own version.
        void DAZConnection::ToNativeSQL(kadro_wstring const& in_sql, kadro_wstring& out_sql)
        {
            out_sql = in_sql;
        }

        // Cancelling has no effect in this class. A connection that can interrupt its work needs
        // its own version of this and of ClearCancel.
        void DAZConnection::OnCancel() {}

        void DAZConnection::ClearCancel() {}

        // Returns the member itself and not a copy, so changes the caller makes to the map stay in
        // the connection.
        std::map<uint32_t, ConnectionSettingInfo>& DAZConnection::GetConnectionSettingInfo()
        {
            return m_connectionSettingInfo;
        }

        // Only records what the application allows. The window handle is not owned and comes back
        // unchanged from GetParentWindowHandle.
        void DAZConnection::SetAppDialogInfo(bool in_dialogAllowed, void* in_parentWindow)
        {
            m_isDialogAllowed = in_dialogAllowed;
            m_parentWindow = in_parentWindow;
        }

        // Fills the property map from three sources: the capability helpers, the table of plain
        // values, and values taken from the driver and the string library. Each goes through a
        // call that hands the connection a value to own, so running it again in Reset replaces
        // what was set before.
        void DAZConnection::SetDefaultPropertyValues()
        {
            // The capability helpers run before the table, so for a key set by both the table's
            // value would stand.
            DAZPropertyUtilities::SetCatalogSupport(this, true);
            DAZPropertyUtilities::SetReadOnly(this, true);
            DAZPropertyUtilities::SetSchemaSupport(this, true);
            DAZPropertyUtilities::SetStoredProcedureSupport(this, false);

            for (DefaultGroup const& group : DefaultGroups())
            {
                for (DAZConnPropertyKey key : group.keys)
                {
                    // Makes a new attribute for each key, because SetProperty takes ownership; one
                    // object shared by a group would be freed more than once.
                    SetProperty(key, MakeValue(group));
                }
            }

            kadro_wstring collationSequence;
            FindDefaultCollationSeq(collationSequence);
            SetProperty(DAZ_CONN_COLLATION_SEQ, AttributeData::MakeNewWStringAttributeData(collationSequence));
            IDriver* driver = m_environment->GetParentDriver();
            // The driver keeps its own name and version attributes while SetProperty takes
            // ownership of what it is given, so clones are stored.
            SetProperty(DAZ_CONN_DRIVER_NAME, driver->GetProperty(DAZ_DRIVER_PROP_DRIVER_NAME)->Clone());
            SetProperty(DAZ_CONN_DRIVER_VER, driver->GetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION)->Clone());
            SetProperty(DAZ_CONN_APP_CHAR_ENCODING, AttributeData::MakeNewInt16AttributeData(
                                                        static_cast<int16_t>(kadro_wstring::s_appCharEncoding)));
        }

        // Settles the locale once: the first call decides, and settings passed later are ignored
        // until Reset clears the flag. The name of the locale setting is itself looked up under
        // DEFAULT_CONN_STR_LOCALE. If that entry or the setting is missing, m_locale keeps the
        // value it had.
        void DAZConnection::SetLocaleIfNeeded(DAZConnSettingsMap const& in_settings)
        {
            CriticalSectionGuard guard(m_lock);
            if (m_isLocaleResolved)
            {
                return;
            }
            std::map<DefaultConnStrBehaviour, kadro_wstring> const& behaviours = GetDefaultConnStrBehaviour();
            std::map<DefaultConnStrBehaviour, kadro_wstring>::const_iterator name =
                behaviours.find(DEFAULT_CONN_STR_LOCALE);
            if (behaviours.end() != name)
            {
                Variant const* value = nullptr;
                if (GetOptionalSetting(name->second, in_settings, &value))
                {
                    m_locale = value->GetStringValue();
                }
            }
            // Set even when no locale setting was found, so the search is not repeated on each
            // call to GetLocale.
            m_isLocaleResolved = true;
        }

        // On success out_value points into in_settings, so it is valid only while that entry
        // exists. When the setting is missing out_value is left alone, so callers must test the
        // result first.
        bool DAZConnection::GetOptionalSetting(kadro_wstring const& in_name, DAZConnSettingsMap const& in_settings,
                                               Variant const** out_value)
        {
            DAZConnSettingsMap::const_iterator found = in_settings.find(in_name);
            if (in_settings.end() == found)
            {
                return false;
            }
            *out_value = &found->second;
            return true;
        }

        // Returns a reference into in_settings, which must outlive its use. A missing setting goes
        // to the throwing helper, and the line after the test depends on that helper not
        // returning. An empty value is accepted here; VerifyRequiredSetting can check for one.
        Variant const& DAZConnection::GetRequiredSetting(kadro_wstring const& in_name,
                                                         DAZConnSettingsMap const& in_settings)
        {
            DAZConnSettingsMap::const_iterator found = in_settings.find(in_name);
            if (in_settings.end() == found)
            {
                DAZExceptionUtilities::DAZThrowRequiredSettingNotFoundException(in_name);
            }
            return found->second;
        }

        // Differs from VerifyRequiredSetting only in the status put on the request. An optional
        // setting that is missing also gives false and adds a response, so false does not by
        // itself mean that a required value is absent.
        bool DAZConnection::VerifyOptionalSetting(kadro_wstring const& in_name, DAZConnSettingsMap const& in_settings,
                                                  DAZConnSettingResponseMap& io_responses, bool in_allowEmpty)
        {
            return VerifySetting(in_name, in_settings, io_responses, in_allowEmpty, SETTING_OPTIONAL);
        }

        bool DAZConnection::VerifyRequiredSetting(kadro_wstring const& in_name, DAZConnSettingsMap const& in_settings,
                                                  DAZConnSettingResponseMap& io_responses, bool in_allowEmpty)
        {
            return VerifySetting(in_name, in_settings, io_responses, in_allowEmpty, SETTING_REQUIRED);
        }

        // Makes the default filter factory for GetMetadataFilterFactory, which stores it and
        // treats an empty result as an error.
        AutoPtr<IMetadataFilterFactory> DAZConnection::CreateMetadataFilterFactory()
        {
            return AutoPtr<IMetadataFilterFactory>(new DAZDefaultMetadataFilterFactory(this));
        }

        // Accepts any name. A connection that knows its catalogs can refuse one by returning
        // false, which makes SetProperty throw InvalidCatalogException.
        bool DAZConnection::IsValidCatalog(kadro_wstring const&)
        {
            return true;
        }

        bool DAZConnection::IsDialogAllowed()
        {
            return m_isDialogAllowed;
        }

        void* DAZConnection::GetParentWindowHandle()
        {
            return m_parentWindow;
        }
    }
}
