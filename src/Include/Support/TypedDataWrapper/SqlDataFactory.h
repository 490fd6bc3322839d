#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLDATAFACTORY_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLDATAFACTORY_H

// Chooses the value class of a SqlData from its metadata's TDWType and buffer ownership. A
// driver answers first for its own types through the hook. Stateless.

namespace Kadro
{
    namespace Support
    {
        class SqlData;
        class SqlTypeMetadata;

        class SqlDataFactory
        {
        public:
            SqlDataFactory();
            virtual ~SqlDataFactory();

            /// A new value owned by the caller; the metadata stays the caller's. SupportException
            /// for a TDWType outside the real SQL types that the hook does not take.
            SqlData* CreateNewSqlData(SqlTypeMetadata* in_metadata);

        protected:
            /// The base handles nothing (null).
            virtual SqlData* CreateNewCustomSqlData(SqlTypeMetadata* in_metadata);
        };
    }
}

#endif
