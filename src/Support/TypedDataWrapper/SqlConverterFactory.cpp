/*
 * Finds the converter for a pair of types in one of three directions: SQL to C, SQL to SQL and C
 * to SQL. Each direction has a table of builder functions indexed by source and target type,
 * filled in the constructor. The CreateNew methods ask a custom hook first, then look up the
 * table, and throw if the pair has no builder. The Get methods only read the tables and return
 * null for such a pair.
 */
#include "Support/TypedDataWrapper/SqlConverterFactory.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Guards the table index: a type outside 0 to TDW_TYPE_COUNT - 1 has no row or column.
            bool ConvFactoryInTable(TDWType in_type)
            {
                return (in_type >= 0) && (in_type < TDW_TYPE_COUNT);
            }

            // Taking the table by reference keeps both dimensions in its type, so the loops cover
            // every cell and a table of another size does not compile.
            template <class Func>
            void ConvFactoryClear(Func (&io_table)[TDW_TYPE_COUNT][TDW_TYPE_COUNT])
            {
                for (auto& row : io_table)
                {
                    for (Func& cell : row)
                    {
                        cell = nullptr;
                    }
                }
            }

            // Null has two causes that callers cannot tell apart: a type outside the table, or a
            // pair for which no builder was entered.
            template <class Func>
            Func ConvFactoryCell(const Func (&in_table)[TDW_TYPE_COUNT][TDW_TYPE_COUNT], TDWType in_source,
                                 TDWType in_target)
            {
                if (!ConvFactoryInTable(in_source) || !ConvFactoryInTable(in_target))
                {
                    return nullptr;
                }
                return in_table[in_source][in_target];
            }
        }

        SqlConverterFactory::SqlConverterFactory() : m_typeConversionInfo(nullptr)
        {
            // The tables must be cleared before they are filled: function pointers left
            // uninitialised would look like builders, while null marks a pair as unsupported.
            ConvFactoryClear(m_sqlToCTable);
            ConvFactoryClear(m_sqlToSqlTable);
            ConvFactoryClear(m_cToSqlTable);
            InitializeSqlToCConverterTable(m_sqlToCTable);
            InitializeSqlToSqlConverterTable(m_sqlToSqlTable);
            InitializeCToSqlConverterTable(m_cToSqlTable);
        }

        SqlConverterFactory::~SqlConverterFactory() {}

        bool SqlConverterFactory::CanConvertCustomCTypeToSql(int16_t, TDWType) const
        {
            return false;
        }

        bool SqlConverterFactory::CanConvertSqlToCustomCType(TDWType, int16_t) const
        {
            return false;
        }

        // An empty result means that there is no custom converter, and the caller goes on to the
        // builder table. The two hooks below work the same way.
        AutoPtr<ISqlToCConverter> SqlConverterFactory::CreateNewCustomSqlToCConverter(const SqlData&, const SqlCData&,
                                                                                      IWarningListener*)
        {
            return AutoPtr<ISqlToCConverter>();
        }

        AutoPtr<ICToSqlConverter> SqlConverterFactory::CreateNewCustomCToSqlConverter(const SqlCData&, const SqlData&,
                                                                                      IWarningListener*)
        {
            return AutoPtr<ICToSqlConverter>();
        }

        AutoPtr<ISqlToSqlConverter>
        SqlConverterFactory::CreateNewCustomSqlToSqlConverter(const SqlData&, const SqlData&, IWarningListener*)
        {
            return AutoPtr<ISqlToSqlConverter>();
        }

        // The custom hook sees the data objects and the warning listener; a table builder gets
        // only the two metadata objects. The hook comes first, so it can also replace a conversion
        // that the table supports.
        AutoPtr<ISqlToCConverter> SqlConverterFactory::CreateNewSqlToCConverter(const SqlData& in_source,
                                                                                const SqlCData& in_target,
                                                                                IWarningListener* in_warningListener)
        {
            KD_ASSERT(in_warningListener);
            AutoPtr<ISqlToCConverter> custom = CreateNewCustomSqlToCConverter(in_source, in_target, in_warningListener);
            if (!custom.IsNull())
            {
                return custom;
            }
            const SqlTypeMetadata* sourceMeta = in_source.GetMetadata();
            const SqlCTypeMetadata* targetMeta = in_target.GetMetadata();
            KD_ASSERT(sourceMeta);
            KD_ASSERT(targetMeta);

            const TDWType source = sourceMeta->GetTDWType();
            TDWType target = targetMeta->GetTDWType();
            // SQL_C_DEFAULT leaves the choice of C type to the SQL side, so the source type
            // decides which column is used. Only the lookup changes: the builder still receives
            // the target metadata as passed in.
            if (TDW_C_DEFAULT == target)
            {
                target = TypeConversionInfo::GetCDefaultType(source);
            }
            SqlToCBuilderFunc builder = ConvFactoryCell(m_sqlToCTable, source, target);
            // The throw is what keeps the null builder from being called below, so
            // ThrowUnsupportedConversionException must not return.
            if (nullptr == builder)
            {
                // Named as passed in: a defaulted target is "SQL_C_DEFAULT".
                ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
            }
            return builder(*sourceMeta, *targetMeta);
        }

        // Mirrors CreateNewSqlToCConverter with the C type as the source: the custom hook, then
        // the default type, then the table.
        AutoPtr<ICToSqlConverter> SqlConverterFactory::CreateNewCToSqlConverter(const SqlCData& in_source,
                                                                                const SqlData& in_target,
                                                                                IWarningListener* in_warningListener)
        {
            KD_ASSERT(in_warningListener);
            AutoPtr<ICToSqlConverter> custom = CreateNewCustomCToSqlConverter(in_source, in_target, in_warningListener);
            if (!custom.IsNull())
            {
                return custom;
            }
            const SqlCTypeMetadata* sourceMeta = in_source.GetMetadata();
            const SqlTypeMetadata* targetMeta = in_target.GetMetadata();
            KD_ASSERT(sourceMeta);
            KD_ASSERT(targetMeta);

            TDWType source = sourceMeta->GetTDWType();
            const TDWType target = targetMeta->GetTDWType();
            // Here the default C type is derived from the SQL target, as the source does not name
            // one. An error still names the source as it was passed in.
            if (TDW_C_DEFAULT == source)
            {
                source = TypeConversionInfo::GetCDefaultType(target);
            }
            CToSqlBuilderFunc builder = ConvFactoryCell(m_cToSqlTable, source, target);
            if (nullptr == builder)
            {
                ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
            }
            return builder(*sourceMeta, *targetMeta);
        }

        // Both sides are SQL types, so there is no default C type to resolve and the two types
        // index the table directly.
        AutoPtr<ISqlToSqlConverter>
        SqlConverterFactory::CreateNewSqlToSqlConverter(const SqlData& in_source, const SqlData& in_target,
                                                        IWarningListener* in_warningListener)
        {
            KD_ASSERT(in_warningListener);
            AutoPtr<ISqlToSqlConverter> custom =
                CreateNewCustomSqlToSqlConverter(in_source, in_target, in_warningListener);
            if (!custom.IsNull())
            {
                return custom;
            }
            const SqlTypeMetadata* sourceMeta = in_source.GetMetadata();
            const SqlTypeMetadata* targetMeta = in_target.GetMetadata();
            KD_ASSERT(sourceMeta);
            KD_ASSERT(targetMeta);

            SqlToSqlBuilderFunc builder =
                ConvFactoryCell(m_sqlToSqlTable, sourceMeta->GetTDWType(), targetMeta->GetTDWType());
            if (nullptr == builder)
            {
                ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
            }
            return builder(*sourceMeta, *targetMeta);
        }

        // Stores the address, not a copy, so the object must outlive its use by this factory. It
        // is used for the type names in the unsupported-conversion error, not for choosing a
        // builder.
        void SqlConverterFactory::AssociateTypeConversionInfo(TypeConversionInfo& in_typeConversionInfo)
        {
            m_typeConversionInfo = &in_typeConversionInfo;
        }

        // Names the source first and the target second, the order in which the message parameters
        // are passed. Without an associated TypeConversionInfo, the names come from the shared
        // instance.
        void SqlConverterFactory::ThrowUnsupportedConversionException(const TypeMetadata& in_source,
                                                                      const TypeMetadata& in_target) const
        {
            const TypeConversionInfo& info =
                (nullptr != m_typeConversionInfo) ? *m_typeConversionInfo : TypeConversionInfo::s_instance;
            KDTHROW(InvalidTypeConversionException(
                SupportError(KD_ERR_DATA_CONV_ALG_NOT_SUPPORTED),
                std::vector<LocalizableString>{LocalizableString(info.GetNameStringForTypeMetadata(&in_source)),
                                               LocalizableString(info.GetNameStringForTypeMetadata(&in_target))}));
        }

        // A plain table lookup: custom converters are not considered and TDW_C_DEFAULT is not
        // resolved, so the caller must pass the actual C type. An unsupported pair gives null
        // instead of an exception, which lets a caller test for support.
        SqlToCBuilderFunc SqlConverterFactory::GetSqlToCBuilder(TDWType in_source, TDWType in_target) const
        {
            return ConvFactoryCell(m_sqlToCTable, in_source, in_target);
        }

        SqlToSqlBuilderFunc SqlConverterFactory::GetSqlToSqlBuilder(TDWType in_source, TDWType in_target) const
        {
            return ConvFactoryCell(m_sqlToSqlTable, in_source, in_target);
        }

        // The C type comes first here: the row is the C source and the column the SQL target.
        CToSqlBuilderFunc SqlConverterFactory::GetCToSqlBuilder(TDWType in_source, TDWType in_target) const
        {
            return ConvFactoryCell(m_cToSqlTable, in_source, in_target);
        }
    }
}
