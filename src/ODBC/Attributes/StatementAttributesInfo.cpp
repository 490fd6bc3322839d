/*
 * Classifies ODBC statement attributes through lookup tables that the constructor fills once and
 * const queries then read. An identifier has a value kind in the type map and sits in exactly one
 * of four storage classes: ODBC layer, data store, descriptor header field or descriptor handle.
 * The read-only and modifiable sets cut across those classes. The class queries answer false for
 * an unknown identifier, while the type lookup throws, so callers that may hold one can ask
 * IsStatementAttribute first.
 */
#include "Attributes/StatementAttributesInfo.h"

#include "CInterface/ODBCExports.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/KadroThrow.h"

#include <algorithm>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeType;

        // Dynamic initialization runs the constructor, so another source file's static initializer
        // must not rely on these tables being filled yet. Later concurrent lookups need no lock,
        // because they only read const containers.
        StatementAttributesInfo const StatementAttributesInfo::s_instance;

        // A new attribute needs an entry in one of the four class lists and in one of the two type
        // arrays below. With a class but no type, IsStatementAttribute would deny it and
        // GetAttributeType would throw. The four classes hold 10, 5, 12 and 4 entries, matching
        // the 12 pointers and 19 integers below.
        StatementAttributesInfo::StatementAttributesInfo() :
            m_odbcOnlyAttributes{SQL_ATTR_CURSOR_SENSITIVITY, SQL_ATTR_CURSOR_SCROLLABLE, SQL_ATTR_ASYNC_ENABLE,
                                 SQL_ATTR_CURSOR_TYPE,        SQL_ATTR_CONCURRENCY,       SQL_ROWSET_SIZE,
                                 SQL_ATTR_USE_BOOKMARKS,      SQL_ATTR_ROW_NUMBER,        SQL_ATTR_ENABLE_AUTO_IPD,
                                 SQL_ATTR_METADATA_ID},
            m_dazOnlyAttributes{SQL_ATTR_QUERY_TIMEOUT, SQL_ATTR_MAX_ROWS, SQL_ATTR_MAX_LENGTH, SQL_ATTR_RETRIEVE_DATA,
                                SQL_ATTR_NOSCAN},
            m_readOnlyAttributes{SQL_ATTR_ROW_NUMBER, SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC},
            m_descHeaderAttributes{
                SQL_ATTR_ROW_BIND_TYPE,       SQL_ATTR_PARAM_BIND_OFFSET_PTR, SQL_ATTR_PARAM_BIND_TYPE,
                SQL_ATTR_PARAM_OPERATION_PTR, SQL_ATTR_PARAM_STATUS_PTR,      SQL_ATTR_PARAMS_PROCESSED_PTR,
                SQL_ATTR_PARAMSET_SIZE,       SQL_ATTR_ROW_BIND_OFFSET_PTR,   SQL_ATTR_ROW_OPERATION_PTR,
                SQL_ATTR_ROW_STATUS_PTR,      SQL_ATTR_ROWS_FETCHED_PTR,      SQL_ATTR_ROW_ARRAY_SIZE},
            m_descHandleAttributes{SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC,
                                   SQL_ATTR_IMP_PARAM_DESC},
            m_modifiableAttributes{SQL_ATTR_QUERY_TIMEOUT,  SQL_ATTR_MAX_ROWS,    SQL_ATTR_MAX_LENGTH,
                                   SQL_ATTR_CURSOR_TYPE,    SQL_ATTR_CONCURRENCY, SQL_ATTR_RETRIEVE_DATA,
                                   SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_NOSCAN}
        {
            // Every attribute but the pointers travels as an unsigned native integer.
            int const pointers[] = {
                SQL_ATTR_PARAM_BIND_OFFSET_PTR, SQL_ATTR_PARAM_OPERATION_PTR, SQL_ATTR_PARAM_STATUS_PTR,
                SQL_ATTR_PARAMS_PROCESSED_PTR,  SQL_ATTR_ROW_BIND_OFFSET_PTR, SQL_ATTR_ROW_OPERATION_PTR,
                SQL_ATTR_ROW_STATUS_PTR,        SQL_ATTR_ROWS_FETCHED_PTR,    SQL_ATTR_APP_ROW_DESC,
                SQL_ATTR_APP_PARAM_DESC,        SQL_ATTR_IMP_ROW_DESC,        SQL_ATTR_IMP_PARAM_DESC};
            // Kind and class are independent: SQL_ATTR_ROW_ARRAY_SIZE is a descriptor header field
            // like SQL_ATTR_ROW_STATUS_PTR, yet it is an integer and the other a pointer.
            int const natives[] = {SQL_ATTR_CURSOR_SENSITIVITY,
                                   SQL_ATTR_CURSOR_SCROLLABLE,
                                   SQL_ATTR_QUERY_TIMEOUT,
                                   SQL_ATTR_MAX_ROWS,
                                   SQL_ATTR_NOSCAN,
                                   SQL_ATTR_MAX_LENGTH,
                                   SQL_ATTR_ASYNC_ENABLE,
                                   SQL_ATTR_ROW_BIND_TYPE,
                                   SQL_ATTR_CURSOR_TYPE,
                                   SQL_ATTR_CONCURRENCY,
                                   SQL_ROWSET_SIZE,
                                   SQL_ATTR_RETRIEVE_DATA,
                                   SQL_ATTR_USE_BOOKMARKS,
                                   SQL_ATTR_ROW_NUMBER,
                                   SQL_ATTR_ENABLE_AUTO_IPD,
                                   SQL_ATTR_PARAM_BIND_TYPE,
                                   SQL_ATTR_PARAMSET_SIZE,
                                   SQL_ATTR_ROW_ARRAY_SIZE,
                                   SQL_ATTR_METADATA_ID};
            for (int attribute : pointers)
            {
                m_attrTypes[attribute] = Support::ATTR_POINTER;
            }
            for (int attribute : natives)
            {
                // The two arrays share no identifier; one listed in both would end up as an
                // integer, since this loop runs last and overwrites.
                m_attrTypes[attribute] = Support::ATTR_UINT_NATIVE;
            }
        }

        bool StatementAttributesInfo::IsStatementAttribute(int in_attribute) const
        {
            // The type map is the one table covering all four classes, so its keys define which
            // attributes are known.
            return 0 != m_attrTypes.count(in_attribute);
        }

        AttributeType StatementAttributesInfo::GetAttributeType(int in_attribute) const
        {
            // Uses find because operator[] would insert a missing key and is not available on a
            // const map.
            std::map<int, AttributeType>::const_iterator found = m_attrTypes.find(in_attribute);
            if (m_attrTypes.end() == found)
            {
                // Leaving here keeps the end iterator from being dereferenced below.
                KDTHROW(ODBCInternalException(Support::kadro_wstring("UnknownAttribute")));
            }
            return found->second;
        }

        bool StatementAttributesInfo::IsNonDAZAttribute(int in_attribute) const
        {
            // A linear search over ten entries; the list is a vector because its order matters to
            // GetODBCOnlyAttributes.
            return m_odbcOnlyAttributes.end() !=
                   std::find(m_odbcOnlyAttributes.begin(), m_odbcOnlyAttributes.end(), in_attribute);
        }

        bool StatementAttributesInfo::IsDAZOnlyAttribute(int in_attribute) const
        {
            return m_dazOnlyAttributes.end() !=
                   std::find(m_dazOnlyAttributes.begin(), m_dazOnlyAttributes.end(), in_attribute);
        }

        bool StatementAttributesInfo::IsReadOnlyAttribute(int in_attribute) const
        {
            // Read-only says nothing about storage: SQL_ATTR_ROW_NUMBER is also kept by the ODBC
            // layer, while the two implementation descriptors are also handle attributes.
            return 0 != m_readOnlyAttributes.count(in_attribute);
        }

        bool StatementAttributesInfo::IsDescHeaderAttribute(int in_attribute) const
        {
            // SQL_ATTR_ROW_ARRAY_SIZE gives true here but SQL_ROWSET_SIZE gives false, as the
            // latter belongs to the ODBC layer's own list.
            return 0 != m_descHeaderAttributes.count(in_attribute);
        }

        bool StatementAttributesInfo::IsDescHandleAttribute(int in_attribute) const
        {
            return 0 != m_descHandleAttributes.count(in_attribute);
        }

        bool StatementAttributesInfo::IsModifiableAttribute(int in_attribute) const
        {
            // Covers all five data store attributes plus cursor type, concurrency and row array
            // size, so a true result does not tell where the value is stored.
            return 0 != m_modifiableAttributes.count(in_attribute);
        }
    }
}
