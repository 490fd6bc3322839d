#ifndef KADRO_DAZ_DAZSTMTPROPERTIES_H
#define KADRO_DAZ_DAZSTMTPROPERTIES_H

#include "DAZ/DAZStmtPropertyKey.h"
#include "Support/AttributeData.h"
#include "Support/AutoValueMap.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The process-wide tables of statement properties: the ODBC attribute each stands for,
        /// the limit keys, the defaults and the names. Built while the library loads; read-only.
        class DAZStmtProperties
        {
        public:
            typedef Support::AutoValueMap<DAZStmtPropertyKey, Support::AttributeData> PropertyMap;

            /// True with the key when the statement attribute is kept as a statement property.
            static bool MapStmtAttrKeyToDAZStmtPropKey(int32_t in_attribute, DAZStmtPropertyKey& out_key);

            /// True with the pair when the key has limits.
            static bool MapDAZStmtPropKeyToDAZStmtPropLimitations(DAZStmtPropertyKey in_key,
                                                                  DAZStmtPropertyLimitKeys& out_limits);

            /// Every key but DAZ_STMT_ALL with its default.
            static PropertyMap const& GetDefaultStatementProperties();

            /// The enumerator's name; for the sixteen keys only.
            static Support::kadro_wstring const& GetPropertyName(DAZStmtPropertyKey in_key);

            /// The properties a statement reports: 1 to 6, 100 to 105 and 108.
            static std::vector<DAZStmtPropertyKey> const& GetPropertyList();

        private:
            DAZStmtProperties() = delete;
        };
    }
}

#endif
