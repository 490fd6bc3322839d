/*
 * Builds, copies and compares the descriptive record of a column, and supplies the collation used
 * when none is given. That default is one object, made once and shared by the records built
 * without a collation of their own. Copies share their collation too, while comparison asks the
 * collations themselves whether they are equal. A new field must be added to the copy constructor
 * and to operator== as well, or copies lose it and comparisons overlook it.
 */
#include "DAZ/DAZColumnMetadata.h"

#include "DAZ/DAZBinaryCollation.h"
#include "Support/CriticalSection.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // Keeps the lock beside the pointer it guards, so that both are made together, before
            // anyone can take the lock.
            struct DefaultCollation
            {
                CriticalSection m_lock;
                SharedPtr<ICollation> m_collation;

                DefaultCollation() : m_collation(new DAZBinaryCollation()) {}
            };

            DefaultCollation& GetDefault()
            {
                // Function-local so that column metadata built by other static initialisers finds
                // it made; the load-time reference below makes it at load in any case.
                static DefaultCollation s_default;
                return s_default;
            }

            // Nothing reads this name, but without it the default would not be made until the
            // first call that needs it.
            DefaultCollation& s_loadDefault = GetDefault();
        }

        // The returned pointer is copied before the guard is destroyed, so the copy is made under
        // the lock.
        SharedPtr<ICollation> DAZColumnMetadata::GetDefaultCollation()
        {
            DefaultCollation& holder = GetDefault();
            CriticalSectionGuard guard(holder.m_lock);
            return holder.m_collation;
        }

        // Replacing a null collation here gives the record the non-null one that DAZColumn insists
        // on. The label and the two base names are not listed, so they start default-constructed;
        // DAZColumn uses the plain names where the base names are null.
        DAZColumnMetadata::DAZColumnMetadata(SharedPtr<ICollation> const& in_collation) :
            m_collation(in_collation.IsNull() ? GetDefaultCollation() : in_collation), m_name(""), m_tableName(""),
            m_schemaName(""), m_catalogName(""), m_nullable(2), m_searchable(3), m_updatable(0),
            m_collatingCoercibility(2), m_charOrBinarySize(0), m_autoUnique(false), m_caseSensitive(false),
            m_unnamed(true), m_sortable(true)
        {
        }

        // Copies the pointer to the collation, not the collation, so both records refer to the
        // same object.
        DAZColumnMetadata::DAZColumnMetadata(DAZColumnMetadata const& in_other) :
            m_collation(in_other.m_collation), m_label(in_other.m_label), m_baseColumnName(in_other.m_baseColumnName),
            m_name(in_other.m_name), m_baseTableName(in_other.m_baseTableName), m_tableName(in_other.m_tableName),
            m_schemaName(in_other.m_schemaName), m_catalogName(in_other.m_catalogName), m_nullable(in_other.m_nullable),
            m_searchable(in_other.m_searchable), m_updatable(in_other.m_updatable),
            m_collatingCoercibility(in_other.m_collatingCoercibility), m_charOrBinarySize(in_other.m_charOrBinarySize),
            m_autoUnique(in_other.m_autoUnique), m_caseSensitive(in_other.m_caseSensitive),
            m_unnamed(in_other.m_unnamed), m_sortable(in_other.m_sortable)
        {
        }

        DAZColumnMetadata::~DAZColumnMetadata() {}

        // The caller owns the result. It is built as a plain DAZColumnMetadata, so a derived class
        // with fields of its own needs its own Clone to keep them.
        DAZColumnMetadata* DAZColumnMetadata::Clone() const
        {
            return new DAZColumnMetadata(*this);
        }

        // Zero is the lowest value that the range checks in operator== accept.
        int32_t DAZColumnMetadata::GetType() const
        {
            return 0;
        }

        bool DAZColumnMetadata::operator==(DAZColumnMetadata const& in_other) const
        {
            int32_t const type = GetType();
            int32_t const otherType = in_other.GetType();
            KD_ASSERT((0 <= type) && (type <= KADRO_RESERVED_TYPE_UPPER));
            KD_ASSERT((0 <= otherType) && (otherType <= KADRO_RESERVED_TYPE_UPPER));
            // Records of different types are unequal even when all the fields below agree.
            if (type != otherType)
            {
                return false;
            }
            // The collation is never null unless a builder broke that; two such still compare.
            bool const sameCollation = (m_collation.IsNull() || in_other.m_collation.IsNull())
                                           ? (m_collation.Get() == in_other.m_collation.Get())
                                           : m_collation->IsEqual(*in_other.m_collation);
            // If just one collation is null the pointers differ and the records are unequal; if
            // both are null they count as the same. Two separate collation objects can still be
            // equal through IsEqual.
            if (!sameCollation)
            {
                return false;
            }
            // Descriptive fields count as much as the others: two records that differ only in
            // their label are unequal.
            return (m_label == in_other.m_label) && (m_baseColumnName == in_other.m_baseColumnName) &&
                   (m_name == in_other.m_name) && (m_baseTableName == in_other.m_baseTableName) &&
                   (m_tableName == in_other.m_tableName) && (m_schemaName == in_other.m_schemaName) &&
                   (m_catalogName == in_other.m_catalogName) && (m_nullable == in_other.m_nullable) &&
                   (m_searchable == in_other.m_searchable) && (m_updatable == in_other.m_updatable) &&
                   (m_collatingCoercibility == in_other.m_collatingCoercibility) &&
                   (m_charOrBinarySize == in_other.m_charOrBinarySize) && (m_autoUnique == in_other.m_autoUnique) &&
                   (m_caseSensitive == in_other.m_caseSensitive) && (m_unnamed == in_other.m_unnamed) &&
                   (m_sortable == in_other.m_sortable);
        }
    }
}
