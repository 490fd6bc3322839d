#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTYPEMETADATAFACTORY_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTYPEMETADATAFACTORY_H

// Makes every SqlTypeMetadata and gives it the standard values of its ODBC SQL type; re-applies
// them when a descriptor's type changes and switches integer types between their signed and
// unsigned forms. A driver derives it and answers first through the hooks. Holds no per-call
// state: one process factory and one per connection, shared without locks.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlDataTypeUtilities;
        class SqlTypeMetadata;

        class SqlTypeMetadataFactory
        {
        public:
            /// Records the process's database encodings as they are now.
            SqlTypeMetadataFactory();
            virtual ~SqlTypeMetadataFactory();

            /// New metadata owned by the caller; SupportException for an unknown type code.
            SqlTypeMetadata* CreateNewSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                                      TDWBufferOwnership in_ownership);

            /// Gives existing metadata the defaults of a (new) type.
            void SetTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);

            /// Called by SqlTypeMetadata::SetIsUnsigned; nothing happens when the sign is unchanged.
            void SetTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned);

            /// Null stands for the process singleton.
            void SetSqlDataTypeUtilities(SqlDataTypeUtilities* in_utilities) { m_sqlDataTypeUtilities = in_utilities; }
            SqlDataTypeUtilities* GetSqlDataTypeUtilities() const { return m_sqlDataTypeUtilities; }

            EncodingType GetDatabaseCharEncoding() const { return m_databaseCharEncoding; }
            EncodingType GetDatabaseWCharEncoding() const { return m_databaseWCharEncoding; }

        protected:
            /// Hooks: the base versions handle nothing (null or false).
            virtual SqlTypeMetadata* CreateNewCustomSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                                                    TDWBufferOwnership in_ownership);
            virtual bool SetCustomTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
            virtual bool SetCustomTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned);
            /// True only for SQL_TINYINT, whose standard form is unsigned.
            virtual bool GetStandardSignednessDefaults(int16_t in_sqlType);

            /// The standard values of a type (SupportException for an unknown code).
            void SetupStandardMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType, bool in_isUnsigned,
                                       TDWBufferOwnership in_ownership);
            /// Re-applies the standard values, keeping the length, precision and scale that the
            /// type keeps across a change.
            void SetStandardTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
            /// Stores the flag; integer types switch to their signed or unsigned twin.
            void SetStandardTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned);

            // Group set-ups; the caller sets the type names, column and display sizes first.
            void SetupDecimalNumericMetadata(SqlTypeMetadata& io_metadata);
            void SetupDoubleFloatMetadata(SqlTypeMetadata& io_metadata);
            void SetupNoSecondIntervalMetadata(SqlTypeMetadata& io_metadata);
            void SetupSecondIntervalMetadata(SqlTypeMetadata& io_metadata);

            SqlDataTypeUtilities& GetUtilities() const;

        private:
            SqlTypeMetadataFactory(const SqlTypeMetadataFactory&) = delete;
            SqlTypeMetadataFactory& operator=(const SqlTypeMetadataFactory&) = delete;

            void SetupIntervalMetadata(SqlTypeMetadata& io_metadata, int16_t in_precision);

            SqlDataTypeUtilities* m_sqlDataTypeUtilities;
            EncodingType m_databaseCharEncoding;
            EncodingType m_databaseWCharEncoding;
        };
    }
}

#endif
