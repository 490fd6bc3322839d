#ifndef KADRO_ODBC_ATTRIBUTES_ENVIRONMENTATTRIBUTES_H
#define KADRO_ODBC_ATTRIBUTES_ENVIRONMENTATTRIBUTES_H

#include "Attributes/Attributes.h"

#include <map>

namespace Kadro
{
    namespace DAZ
    {
        class IEnvironment;
    }

    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        class DiagManager;

        /// The attributes of an environment handle (SQLGetEnvAttr, SQLSetEnvAttr). Until
        /// SQL_ATTR_ODBC_VERSION has been set only that attribute may be read or set; everything
        /// else fails with HY010. Setting it switches the environment's diagnostics to the
        /// SQLSTATEs of that version. Values are stored as given, without checks of their own.
        class EnvironmentAttributes : public Attributes
        {
        public:
            /// "The driver managers' driver Unicode type": the wide encoding the driver expects.
            static constexpr int DRIVER_UNICODE_TYPE = 1065;

            /// The environment's diagnostics (warnings, and the ODBC version) and its log, which
            /// may be null.
            EnvironmentAttributes(DiagManager& in_diagnostics, Support::ILogger* in_log);

            void GetAttribute(int in_attribute, void* out_value, int in_bufferLength, int* out_stringLength) override;

            /// The stored value, not copied; NoDataException "AttrValNotFound" for one without a value.
            Support::AttributeData const* GetAttribute(int in_attribute);

            void SetAttribute(int in_attribute, void* in_value, int in_length) override;

            /// The data store environment that holds the attributes mapped to its properties
            /// (SQL_ATTR_ODBC_VERSION, SQL_ATTR_OUTPUT_NTS, SQL_ATTR_APPLICATION_KEY,
            /// SQL_ATTR_PRIVATE_DRIVER_LOCATION); not owned. Without one they are kept here.
            void SetDataStoreEnvironment(DAZ::IEnvironment* in_environment) { m_dazEnvironment = in_environment; }

            /// HY010 "FuncSeqErr" until SQL_ATTR_ODBC_VERSION has been set.
            void CheckFunctionSequenceError() const;

            void AttributeChanged(int in_attribute, void* in_value, int in_length) override;

        private:
            void Initialize();

            Support::AttributeData const* GetAttributeData(int in_attribute);

            DiagManager& m_diagnostics;
            Support::ILogger* m_log;
            /// The attributes that SQLSetEnvAttr may set, with their kinds.
            std::map<int, Support::AttributeType> m_attrTypes;
            bool m_isODBCVersionSet;
            DAZ::IEnvironment* m_dazEnvironment = nullptr;
        };
    }
}

#endif
