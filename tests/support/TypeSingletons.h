#ifndef KADRO_TESTS_SUPPORT_TYPESINGLETONS_H
#define KADRO_TESTS_SUPPORT_TYPESINGLETONS_H

// The six process type singletons (converter factory, data factory, type utilities and metadata
// factories of SQL and C types), made by one utility factory: the standard one or a driver's.

#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace KadroTest
{
    template <class Factory>
    void InstallTypeSingletons()
    {
        using namespace Kadro::Support;
        Factory factory;
        SingletonWrapperT<SqlConverterFactory>::SetInstance(factory.CreateSqlConverterFactory());
        SingletonWrapperT<SqlDataFactory>::SetInstance(factory.CreateSqlDataFactory());
        SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(factory.CreateSqlDataTypeUtilities());
        SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(factory.CreateSqlTypeMetadataFactory());
        SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(factory.CreateSqlCDataTypeUtilities());
        SingletonWrapperT<SqlCTypeMetadataFactory>::SetInstance(factory.CreateSqlCTypeMetadataFactory());
    }

    inline void RemoveTypeSingletons()
    {
        using namespace Kadro::Support;
        SingletonWrapperT<SqlCDataTypeUtilities>::DeleteInstance();
        SingletonWrapperT<SqlCTypeMetadataFactory>::DeleteInstance();
        SingletonWrapperT<SqlConverterFactory>::DeleteInstance();
        SingletonWrapperT<SqlDataFactory>::DeleteInstance();
        SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
        SingletonWrapperT<SqlTypeMetadataFactory>::DeleteInstance();
    }

    /// The singletons for one scope.
    template <class Factory>
    class ScopedTypeSingletons
    {
    public:
        ScopedTypeSingletons() { InstallTypeSingletons<Factory>(); }
        ~ScopedTypeSingletons() { RemoveTypeSingletons(); }
        ScopedTypeSingletons(ScopedTypeSingletons const&) = delete;
        ScopedTypeSingletons& operator=(ScopedTypeSingletons const&) = delete;
    };
}

#endif
