/*
 * Turns simple feature switches and a transaction level into the connection properties that
 * describe them, and reads schema support back. Each setter writes its own group of properties on
 * the connection passed in, which holds all the state, so the setters can run in any order.
 * HasSchemaSupport reads two of the properties that SetSchemaSupport writes, so both must agree on
 * which values mean unsupported.
 */
#include "DAZ/DAZPropertyUtilities.h"

#include "DAZ/IConnection.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            void SetText(IConnection* in_connection, DAZConnPropertyKey in_key, char const* in_text)
            {
                in_connection->SetProperty(in_key, AttributeData::MakeNewWStringAttributeData(kadro_wstring(in_text)));
            }

            // The data manipulation, procedure invocation, table, index and privilege definition bits.
            constexpr uint32_t ALL_USAGES = 31;
        }

        void DAZPropertyUtilities::SetCatalogSupport(IConnection* in_connection, bool in_supported)
        {
            KD_ASSERT(NULL != in_connection);
            SetText(in_connection, DAZ_CONN_CATALOG_NAME, in_supported ? "Y" : "N");
            SetText(in_connection, DAZ_CONN_CATALOG_TERM, in_supported ? "catalog" : "");
            // The usage value is a bit mask: 31 sets the five lowest bits (1 + 2 + 4 + 8 + 16),
            // and 0 declares no usage at all.
            in_connection->SetProperty(DAZ_CONN_CATALOG_USAGE,
                                       AttributeData::MakeNewUInt32AttributeData(in_supported ? ALL_USAGES : 0));
        }

        void DAZPropertyUtilities::SetSchemaSupport(IConnection* in_connection, bool in_supported)
        {
            KD_ASSERT(NULL != in_connection);
            // An empty term or a zero usage mask is each enough for HasSchemaSupport to return
            // false, so keep both in step with its test.
            SetText(in_connection, DAZ_CONN_SCHEMA_TERM, in_supported ? "schema" : "");
            in_connection->SetProperty(DAZ_CONN_SCHEMA_USAGE,
                                       AttributeData::MakeNewUInt32AttributeData(in_supported ? ALL_USAGES : 0));
            in_connection->SetProperty(DAZ_CONN_MAX_SCHEMA_NAME_LEN,
                                       AttributeData::MakeNewUInt16AttributeData(in_supported ? 256 : 0));
        }

        void DAZPropertyUtilities::SetStoredProcedureSupport(IConnection* in_connection, bool in_supported)
        {
            KD_ASSERT(NULL != in_connection);
            SetText(in_connection, DAZ_CONN_PROCEDURE_TERM, in_supported ? "procedure" : "");
            SetText(in_connection, DAZ_CONN_PROCEDURES, in_supported ? "Y" : "N");
        }

        void DAZPropertyUtilities::SetReadOnly(IConnection* in_connection, bool in_readOnly)
        {
            KD_ASSERT(NULL != in_connection);
            in_connection->SetProperty(DAZ_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(0));
            SetText(in_connection, DAZ_CONN_DATA_SOURCE_READ_ONLY, in_readOnly ? "Y" : "N");
        }

        void DAZPropertyUtilities::SetTransactionSupport(IConnection* in_connection, uint32_t in_txnLevel)
        {
            KD_ASSERT(NULL != in_connection);
            // The level arrives as 32 bits but is stored as 16, so it is checked against the
            // accepted levels before the narrowing cast.
            KD_ASSERT((DAZ_TC_NONE == in_txnLevel) || (DAZ_TC_DML == in_txnLevel) ||
                      (DAZ_TC_DDL_COMMIT == in_txnLevel) || (DAZ_TC_DDL_IGNORE == in_txnLevel) ||
                      (DAZ_TC_ALL == in_txnLevel));
            in_connection->SetProperty(DAZ_CONN_TXN_CAPABLE,
                                       AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(in_txnLevel)));
        }

        bool DAZPropertyUtilities::HasSchemaSupport(IConnection* in_connection)
        {
            KD_ASSERT(NULL != in_connection);
            try
            {
                kadro_wstring const* term = in_connection->GetProperty(DAZ_CONN_SCHEMA_TERM)->GetWStringValue();
                // The order matters: the pointer is tested before it is dereferenced, and the null
                // state before the length.
                bool const hasTerm = (nullptr != term) && !term->IsNull() && (0 != term->GetLength());
                // The usage mask is read only when a term exists. The term "schema" with mask 31
                // gives true, while an empty term gives false without that second read.
                return hasTerm && (0 != in_connection->GetProperty(DAZ_CONN_SCHEMA_USAGE)->GetUInt32Value());
            }
            catch (...)
            {
                KD_TRACE(1, "Reading the schema support failed");
                // Fetching the log or writing to it can throw as well, and the inner try keeps
                // such an exception from escaping to the caller.
                try
                {
                    ILogger* log = in_connection->GetLog();
                    if (nullptr != log)
                    {
                        // This has to run inside the outer handler, while the exception being
                        // reported is still the current one.
                        ErrorException::LogCurrentException(*log, "Kadro::DAZ", "DAZPropertyUtilities",
                                                            "HasSchemaSupport");
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "The failure could not be logged");
                }
                // A failed read gives the same answer as missing support, so callers cannot tell
                // the two apart from the result.
                return false;
            }
        }
    }
}
