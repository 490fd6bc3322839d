/*
 * Turns the arguments of a catalog call into metadata filters, guided by a table with one row of
 * steps per catalog result. PopulateDAZMetadataFilterList checks the result number and runs a
 * FilterCreator, which walks the row and consumes the arguments in step order through one shared
 * position. Each step must therefore consume exactly one argument, even when it makes no filter,
 * or the later steps would read the wrong ones. The filters gather in the creator's own list and
 * move to the caller's list after the whole row has succeeded, so a failure midway leaves the
 * caller's list as it was.
 */
#include "DAZ/DAZMetadataFilterFactory.h"

#include "Catalog/CatalogColumnTable.h"
#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZMetadataFilter.h"
#include "DAZ/IConnection.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/IMetadataFilterFactory.h"
#include "Support/AttributeData.h"
#include "Support/AutoVector.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// How one argument of a catalog call becomes a filter.
            enum class Maker
            {
                PATTERN,        ///< a pattern (an identifier under SQL_ATTR_METADATA_ID)
                ORDINARY,       ///< an exact value (an identifier under SQL_ATTR_METADATA_ID)
                IDENTIFIER,     ///< always an identifier
                CATALOG,        ///< "" is null-or-empty, else ORDINARY
                CATALOG_LIKE,   ///< "" is null-or-empty, else PATTERN
                TABLES_CATALOG, ///< CATALOG_LIKE for an ODBC 3 application of API 0, else CATALOG
                VALUE_LIST,     ///< a list of values, whatever SQL_ATTR_METADATA_ID says
                SMALL_INT,      ///< a 16-bit value
                DATA_TYPE,      ///< SMALL_INT unless 0 (all types), which makes no filter
                SKIP,           ///< read, no filter
                END
            };

            // One argument of a call: the way to make its filter and the column the filter applies
            // to. The place of the step in its row is the place of the argument in the call.
            struct Step
            {
                Maker maker;
                DAZOutputMetadataColumnTag tag;
            };

            // Ends a row; its tag is not read, since Run stops before it uses the step. The
            // longest row has six arguments, so seven places leave room for this mark. It has to
            // be written out in each row: places left over are zero-filled, and zero is
            // Maker::PATTERN, so without the mark Run would go on to make pattern filters.
            constexpr Step END = {Maker::END, DAZ_TAG_CATALOG_NAME};

            /// The arguments of each catalog call, in order (at most six).
            constexpr Step RECIPES[][7] = {
                // 0 tables
                {{Maker::TABLES_CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_TABLE_NAME},
                 {Maker::VALUE_LIST, DAZ_TAG_TABLE_TYPE},
                 END},
                // 1 catalogs, 2 schemas, 3 table types
                {END},
                {END},
                {END},
                // 4 table privileges
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_TABLE_NAME},
                 END},
                // 5 columns
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_TABLE_NAME},
                 {Maker::PATTERN, DAZ_TAG_COLUMN_NAME},
                 END},
                // 6 column privileges
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG, DAZ_TAG_SCHEMA_NAME},
                 {Maker::ORDINARY, DAZ_TAG_TABLE_NAME},
                 {Maker::PATTERN, DAZ_TAG_COLUMN_NAME},
                 END},
                // 7 foreign keys
                {{Maker::CATALOG, DAZ_TAG_PK_CATALOG_NAME},
                 {Maker::CATALOG, DAZ_TAG_PK_SCHEMA_NAME},
                 {Maker::ORDINARY, DAZ_TAG_PK_TABLE_NAME},
                 {Maker::CATALOG, DAZ_TAG_FK_CATALOG_NAME},
                 {Maker::CATALOG, DAZ_TAG_FK_SCHEMA_NAME},
                 {Maker::ORDINARY, DAZ_TAG_FK_TABLE_NAME},
                 END},
                // 8 primary keys
                {{Maker::CATALOG, DAZ_TAG_PK_CATALOG_NAME},
                 {Maker::CATALOG, DAZ_TAG_PK_SCHEMA_NAME},
                 {Maker::ORDINARY, DAZ_TAG_PK_TABLE_NAME},
                 END},
                // 9 special columns: identifier type, catalog, schema, table, scope, nullable
                {{Maker::SKIP, DAZ_TAG_IDENTIFIER_TYPE},
                 {Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG, DAZ_TAG_SCHEMA_NAME},
                 {Maker::ORDINARY, DAZ_TAG_TABLE_NAME},
                 {Maker::SMALL_INT, DAZ_TAG_SCOPE},
                 {Maker::SKIP, DAZ_TAG_SPECIAL_COLUMNS_NULLABLE},
                 END},
                // 10 statistics: catalog, schema, table, unique, reserved
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG, DAZ_TAG_SCHEMA_NAME},
                 {Maker::ORDINARY, DAZ_TAG_TABLE_NAME},
                 {Maker::SKIP, DAZ_TAG_UNIQUE},
                 {Maker::SKIP, DAZ_TAG_RESERVED},
                 END},
                // 11 procedures
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_PROCEDURE_NAME},
                 END},
                // 12 procedure columns
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_PROCEDURE_NAME},
                 {Maker::PATTERN, DAZ_TAG_COLUMN_NAME},
                 END},
                // 13 type information
                {{Maker::DATA_TYPE, DAZ_TAG_DATA_TYPE}, END},
                // 14 catalogs and schemas
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME}, {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME}, END},
                // 15 functions
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_PROCEDURE_NAME},
                 END},
                // 16 function columns
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_PROCEDURE_NAME},
                 {Maker::PATTERN, DAZ_TAG_COLUMN_NAME},
                 END},
                // 17 pseudo columns
                {{Maker::CATALOG, DAZ_TAG_CATALOG_NAME},
                 {Maker::CATALOG_LIKE, DAZ_TAG_SCHEMA_NAME},
                 {Maker::PATTERN, DAZ_TAG_TABLE_NAME},
                 {Maker::PATTERN, DAZ_TAG_COLUMN_NAME},
                 END},
            };
            // Catches a result number added without a row, for which Run would read past the end
            // of the table. The check covers the count alone, so the order of the rows has to be
            // kept by hand.
            static_assert(sizeof(RECIPES) / sizeof(RECIPES[0]) == DAZ_MAX_METADATA_TABLE_ID + 1,
                          "one recipe per catalog result");

            /// Reads a call's arguments in order and makes its filters into a list of its own.
            class FilterCreator
            {
            public:
                // The creator keeps references to the arguments, the escape string and the quote
                // string, so these must outlive it. The connection is used at once and must not be
                // null.
                FilterCreator(std::vector<Variant> const& in_restrictions, DAZMetadataTableID in_tableID,
                              kadro_wstring const& in_escape, kadro_wstring const& in_quote, bool in_filterAsIdentifier,
                              IConnection* in_connection) :
                    m_restrictions(in_restrictions),
                    m_tableID(in_tableID), m_escape(in_escape), m_quote(in_quote), m_connection(in_connection),
                    m_apiValue(0), m_odbcVersion(3), m_factory(nullptr), m_filterAsIdentifier(in_filterAsIdentifier),
                    m_next(0)
                {
                    // The 0 and the 3 from the initializer list are replaced here by the
                    // environment's own properties. Both values matter for the TABLES_CATALOG step
                    // alone.
                    IEnvironment* const environment = m_connection->GetParentEnvironment();
                    m_apiValue = environment->GetProperty(DAZ_ENV_CLIENT_API)->GetInt32Value();
                    m_odbcVersion = environment->GetProperty(DAZ_ENV_ODBC_VERSION)->GetInt32Value();
                    m_factory = m_connection->GetMetadataFilterFactory();
                }

                void Run()
                {
                    // m_tableID indexes the table without a test here;
                    // PopulateDAZMetadataFilterList has checked its range. Arguments beyond the
                    // last step are ignored: result 13 reads one argument, however many were
                    // passed.
                    for (Step const* step = RECIPES[m_tableID]; Maker::END != step->maker; ++step)
                    {
                        Make(*step);
                    }
                }

                // Gives access to the list itself, not to a copy, so that the caller can clear its
                // slots as it takes the filters over.
                AutoVector<DAZMetadataFilter>& GetFilters() { return m_filters; }

            private:
                // Looks at the next argument without consuming it, for steps whose choice depends
                // on the value. It throws when the call passed fewer arguments than the row has
                // steps: with three arguments for result 0, the fourth step fails here.
                Variant const& PeekNextFilterValue() const
                {
                    if (m_next >= m_restrictions.size())
                    {
                        KDTHROW(DAZException(kadro_wstring("CatFnTooFewFilters")));
                    }
                    return m_restrictions[m_next];
                }

                // Consumes the next argument. The position moves on after the bounds check has
                // passed, and the reference stays good because it points into the caller's vector,
                // which the creator does not change.
                Variant const& TakeNextFilterValue()
                {
                    Variant const& value = PeekNextFilterValue();
                    ++m_next;
                    return value;
                }

                // Carries out one step. Each branch except END consumes one argument, either here
                // or in the helper it calls.
                void Make(Step const& in_step)
                {
                    switch (in_step.maker)
                    {
                    case Maker::PATTERN:
                        return Pattern(in_step.tag);
                    case Maker::ORDINARY:
                        return Ordinary(in_step.tag);
                    case Maker::IDENTIFIER:
                        return Identifier(in_step.tag);
                    case Maker::CATALOG:
                        return CatalogValue(in_step.tag, false);
                    case Maker::CATALOG_LIKE:
                        return CatalogValue(in_step.tag, true);
                    case Maker::TABLES_CATALOG:
                        // Only an exact 2 rules the pattern out for API 0: version 3 gives true
                        // and version 2 gives false. With an API value of 1 the result is false
                        // for both.
                        return CatalogValue(in_step.tag, (0 == m_apiValue) && (2 != m_odbcVersion));
                    case Maker::VALUE_LIST:
                        // Goes straight to the factory, past Pattern and Ordinary, so
                        // m_filterAsIdentifier has no effect on a value list.
                        return Add(m_factory->CreateValueListFilter(TakeNextFilterValue().GetWStringValue(), m_escape,
                                                                    m_quote, m_tableID, in_step.tag, true));
                    case Maker::SMALL_INT:
                        return SmallInt(in_step.tag);
                    case Maker::DATA_TYPE:
                        // Peeks first, because SmallInt consumes the argument itself; if it were
                        // taken here, SmallInt would read the one after it. A value of 4 makes a
                        // filter for 4, while 0 makes none.
                        if (0 != PeekNextFilterValue().GetInt16Value())
                        {
                            return SmallInt(in_step.tag);
                        }
                        // The 0 is consumed all the same, to keep to one argument per step.
                        TakeNextFilterValue();
                        return;
                    case Maker::SKIP:
                        // Keeps the position in line with the row. In result 9 the identifier type
                        // is passed over here, so that the next step reads the catalog.
                        // DAZMetadataRestrictionGenerator reads the skipped values from the
                        // argument list by their positions.
                        TakeNextFilterValue();
                        return;
                    case Maker::END:
                        return;
                    }
                }

                void Pattern(DAZOutputMetadataColumnTag in_tag)
                {
                    // The choice comes before the argument is taken, because Identifier takes it.
                    // The same holds in Ordinary.
                    if (m_filterAsIdentifier)
                    {
                        return Identifier(in_tag);
                    }
                    Add(m_factory->CreatePatternValueFilter(TakeNextFilterValue().GetWStringValue(), m_escape, m_quote,
                                                            m_tableID, in_tag, true));
                }

                void Ordinary(DAZOutputMetadataColumnTag in_tag)
                {
                    if (m_filterAsIdentifier)
                    {
                        return Identifier(in_tag);
                    }
                    Add(m_factory->CreateOrdinaryFilter(TakeNextFilterValue().GetWStringValue(), m_escape, m_quote,
                                                        m_tableID, in_tag, true));
                }

                // Pattern and Ordinary end up here when the identifier flag is set, so both then
                // make the same kind of filter.
                void Identifier(DAZOutputMetadataColumnTag in_tag)
                {
                    Add(m_factory->CreateIdentifierFilter(TakeNextFilterValue().GetWStringValue(), m_escape, m_quote,
                                                          m_tableID, in_tag, true));
                }

                /// An empty catalog or schema (not a null one) asks for the rows that have none.
                void CatalogValue(DAZOutputMetadataColumnTag in_tag, bool in_asPattern)
                {
                    // A peek is enough here, as Pattern or Ordinary will take the argument below.
                    kadro_wstring const& value = PeekNextFilterValue().GetWStringValue();
                    // Null and empty part ways here. An empty string makes the null-or-empty
                    // filter even when identifiers were asked for, while a null goes on to Pattern
                    // or Ordinary and reaches the factory as a null string.
                    if (!value.IsNull() && value.IsEmpty())
                    {
                        // This branch does not read the value again, but must still move past it.
                        TakeNextFilterValue();
                        return Add(m_factory->CreateIsNullOrEmptyFilter(*m_connection, m_tableID, in_tag, true));
                    }
                    if (in_asPattern)
                    {
                        return Pattern(in_tag);
                    }
                    Ordinary(in_tag);
                }

                void SmallInt(DAZOutputMetadataColumnTag in_tag)
                {
                    int16_t const value = TakeNextFilterValue().GetInt16Value();
                    Add(m_factory->CreateSmallIntFilter(m_tableID, in_tag, value));
                }

                // Ownership passes to m_filters at once, so that the filters already made are
                // freed if a later step throws.
                void Add(DAZMetadataFilter* in_filter) { m_filters.TakeOwnership(in_filter); }

                std::vector<Variant> const& m_restrictions;
                DAZMetadataTableID m_tableID;
                kadro_wstring const& m_escape;
                kadro_wstring const& m_quote;
                IConnection* m_connection;
                int32_t m_apiValue;
                int32_t m_odbcVersion;
                IMetadataFilterFactory* m_factory;
                bool m_filterAsIdentifier;
                // Index in m_restrictions of the first argument not yet consumed. It starts at 0
                // and never goes back.
                size_t m_next;
                AutoVector<DAZMetadataFilter> m_filters;
            };
        }

        // Appends to io_filters and keeps what the list already holds. The appended filters belong
        // to the owner of that list.
        void DAZMetadataFilterFactory::PopulateDAZMetadataFilterList(
            std::vector<Variant> const& in_restrictions, DAZMetadataTableID in_tableID,
            kadro_wstring const& in_escapeChar, kadro_wstring const& in_identifierQuoteChar, bool in_filterAsIdentifier,
            bool, std::vector<DAZMetadataFilter*>& io_filters, IConnection* in_parentConnection)
        {
            KD_ASSERT(in_parentConnection);
            // Has to come before the creator is run, since Run uses this number as an index.
            if ((in_tableID < 0) || (in_tableID > DAZ_MAX_METADATA_TABLE_ID))
            {
                Catalog::ThrowInvalidMetadataTableID(in_tableID);
            }
            FilterCreator creator(in_restrictions, in_tableID, in_escapeChar, in_identifierQuoteChar,
                                  in_filterAsIdentifier, in_parentConnection);
            creator.Run();
            AutoVector<DAZMetadataFilter>& made = creator.GetFilters();
            // With the room reserved first, the push_back calls in the loop cannot fail for lack
            // of memory, so the handover is never left half done.
            io_filters.reserve(io_filters.size() + made.size());
            for (DAZMetadataFilter*& filter : made)
            {
                io_filters.push_back(filter);
                // The pointer now belongs to io_filters. Clearing the slot, which the loop holds
                // by reference, keeps the creator's list from deleting the filter when it goes out
                // of scope.
                filter = nullptr;
            }
        }
    }
}
