/*
 * Each install call takes six fresh objects from one factory and hands them to slots that belong
 * to the process, one per type. Removal empties the slots by type alone, whichever factory filled
 * them. The scope class ties the two together, so a test holds one for as long as its code uses
 * the types. Because the slots are shared, scopes must not overlap: the end of an inner scope
 * would also delete what the outer one still counts on.
 */
#ifndef KADRO_TESTS_SUPPORT_TYPESINGLETONS_H
#define KADRO_TESTS_SUPPORT_TYPESINGLETONS_H

// The six process type singletons (converter factory, data factory, type utilities and metadata
// factories of SQL and C types), made by a utility factory as start-up makes them: the standard
// factory or a driver's.

#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/UtilityFactory.h"

namespace KadroTest
{
    inline void InstallTypeSingletons(Kadro::Support::UtilityFactory& in_factory)
    {
        using namespace Kadro::Support;
        SingletonWrapperT<SqlConverterFactory>::SetInstance(in_factory.CreateSqlConverterFactory());
        SingletonWrapperT<SqlDataFactory>::SetInstance(in_factory.CreateSqlDataFactory());
        SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(in_factory.CreateSqlDataTypeUtilities());
        SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(in_factory.CreateSqlTypeMetadataFactory());
        SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(in_factory.CreateSqlCDataTypeUtilities());
        SingletonWrapperT<SqlCTypeMetadataFactory>::SetInstance(in_factory.CreateSqlCTypeMetadataFactory());
    }

    // The factory is a local that ends with this call while the six instances stay installed, so
    // they must not depend on the factory that made them.
    inline void InstallTypeSingletons()
    {
        Kadro::Support::UtilityFactory factory;
        InstallTypeSingletons(factory);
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

    /// The singletons for one scope, deleted when it ends.
    class ScopedTypeSingletons
    {
    public:
        ScopedTypeSingletons() { InstallTypeSingletons(); }
        // The factory is used only while the scope is constructed; the scope keeps no reference to
        // it.
        explicit ScopedTypeSingletons(Kadro::Support::UtilityFactory& in_factory) { InstallTypeSingletons(in_factory); }
        ~ScopedTypeSingletons() { RemoveTypeSingletons(); }
        // A copy's destructor would empty the slots while the first scope still needs them.
        ScopedTypeSingletons(ScopedTypeSingletons const&) = delete;
        ScopedTypeSingletons& operator=(ScopedTypeSingletons const&) = delete;
    };
}

#endif
