#ifndef KADRO_DAZ_DAZMETADATASOURCE_H
#define KADRO_DAZ_DAZMETADATASOURCE_H

#include "DAZ/DAZMetadataTypes.h"
#include "DAZ/DAZResultTypes.h"
#include "Support/AutoPtr.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlData;
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class DAZColumnMetadata;
        class DAZCustomMetadataColumn;

        /// Replacement metadata of output columns, by tag; owned by the map.
        typedef std::map<DAZOutputMetadataColumnTag, Support::AutoPtr<Support::SqlTypeMetadata>>
            DAZOverriddenTypeMetadataMap;
        typedef std::map<DAZOutputMetadataColumnTag, Support::AutoPtr<DAZColumnMetadata>>
            DAZOverriddenColumnMetadataMap;

        /// The rows of one catalog call, answered by column tag. The framework steps through them
        /// with Move and reads one value of the current row at a time; with driver property 22 at
        /// 1 it filters the rows itself, otherwise the source must return only matching rows.
        ///
        /// The restriction map holds the application's own text (names, patterns, a table-type
        /// list as written). A source that narrows a query it sends to a server with it must bind
        /// every value as a parameter, never splice it into the statement text: a pattern is bound
        /// together with its escape text, and a table-type list is parsed into its values first
        /// (as the value-list filter does), then each value is bound.
        class DAZMetadataSource
        {
        public:
            /// Keeps a copy of the map.
            explicit DAZMetadataSource(DAZMetadataRestrictionMap const& in_restrictions);
            virtual ~DAZMetadataSource();

            DAZMetadataSource(DAZMetadataSource const&) = delete;
            DAZMetadataSource& operator=(DAZMetadataSource const&) = delete;

            virtual void CloseCursor() = 0;

            /// Appends owned extra columns; none by default.
            virtual void GetCustomColumns(std::vector<DAZCustomMetadataColumn*>& io_columns);

            /// Writes the current row's value of the tagged column (from the byte offset, at most
            /// in_maxSize bytes, RETRIEVE_ALL_DATA for the rest; NULL sets the null flag); true while
            /// more of the value remains.
            virtual bool GetMetadata(DAZOutputMetadataColumnTag in_tag, Support::SqlData* io_data, int64_t in_offset,
                                     int64_t in_maxSize) = 0;

            /// The same for a custom column; the base throws "FuncNotSupported".
            virtual bool GetCustomMetadata(uint16_t in_tag, Support::SqlData* io_data, int64_t in_offset,
                                           int64_t in_maxSize);

            /// -1: no count known.
            virtual int64_t GetRowCount();

            /// Fills either map to replace the metadata of output columns; nothing by default.
            virtual void GetOverriddenColumnMetadata(DAZOverriddenTypeMetadataMap& io_typeMetadata,
                                                     DAZOverriddenColumnMetadataMap& io_columnMetadata);

            /// Shown the call's filters just before the result takes them; may change the list
            /// (a filter taken out is the source's to delete). Nothing by default.
            virtual void PassdownFilters(std::vector<DAZMetadataFilter*>& io_filters);

            /// Steps to the next row; false when there is none.
            virtual bool Move(DAZDirection in_direction, int64_t in_offset) = 0;

        protected:
            DAZMetadataRestrictionMap const& GetRestrictions() const { return m_restrictions; }

        private:
            DAZMetadataRestrictionMap m_restrictions;
        };
    }
}

#endif
