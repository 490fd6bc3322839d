#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCTYPEMETADATAFACTORY_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCTYPEMETADATAFACTORY_H

// Makes the metadata of an application C type with that type's standard values, and resets
// them in place when a buffer is re-typed to the same C type. A driver with C types of its own
// (codes from 16384) derives it. Set up before concurrent use; no per-call state.

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCDataTypeUtilities;

        class SqlCTypeMetadataFactory
        {
        public:
            /// Records the application's character encoding as it is now.
            SqlCTypeMetadataFactory();
            virtual ~SqlCTypeMetadataFactory();

            /// InvalidArgumentException for a C type code without standard values.
            AutoPtr<SqlCTypeMetadata> CreateNewSqlCTypeMetadata(int16_t in_cType);

            /// Back to the standard values; the default flags and requires-precision stay.
            void ResetTypeDefaults(SqlCTypeMetadata* io_typeMetadata);

            /// Makes the metadata what CreateNewSqlCTypeMetadata would make for the type, in place;
            /// false, with the metadata untouched, when a new object is needed (a driver's own
            /// metadata class or C type, or a code without standard values).
            bool RetypeInPlace(SqlCTypeMetadata* io_typeMetadata, int16_t in_cType);

            void SetupStandardTypeDefaults(SqlCTypeMetadata& io_typeMetadata);

            /// The encoding of SQL_C_CHAR data.
            void SetCCharEncoding(EncodingType in_encoding) { m_cCharEncoding = in_encoding; }
            EncodingType GetCCharEncoding() const { return m_cCharEncoding; }

            /// Null stands for the process singleton.
            void SetSqlCDataTypeUtilities(SqlCDataTypeUtilities* in_utilities) { m_cDataTypeUtilities = in_utilities; }
            SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() const { return m_cDataTypeUtilities; }

        protected:
            /// False below 16384, else whether the utilities support the custom code.
            virtual bool ShouldCallCreateNewCustomSqlCTypeMetadata(int16_t in_cType) const;
            /// False: nothing handled; the standard values apply.
            virtual bool ResetCustomTypeDefaults(SqlCTypeMetadata* io_typeMetadata);
            /// The base throws InvalidOperationException.
            virtual AutoPtr<SqlCTypeMetadata> CreateNewCustomSqlCTypeMetadata(int16_t in_cType);

            SqlCDataTypeUtilities& GetUtilities() const;

        private:
            SqlCTypeMetadataFactory(const SqlCTypeMetadataFactory&) = delete;
            SqlCTypeMetadataFactory& operator=(const SqlCTypeMetadataFactory&) = delete;

            EncodingType m_cCharEncoding;
            SqlCDataTypeUtilities* m_cDataTypeUtilities;
        };
    }
}

#endif
