#ifndef KADRO_PROTOCOLCLIENT_SASLPREPTABLES_H
#define KADRO_PROTOCOLCLIENT_SASLPREPTABLES_H

// Tables of SASLprep and NFKC normalisation. The definitions are generated at
// build time from ICU (gen/SaslPrepTablesGen.cpp); nothing here is typed by hand.

#include <stdint.h>

/// A closed range of code points; tables are sorted and do not overlap.
typedef struct pg_unicode_range
{
    uint32_t first;
    uint32_t last;
} pg_unicode_range;

/// Low bits of dec_size_flags: the length of the decomposition.
#define UNICODE_DECOMP_SIZE_MASK 0x1F
/// The decomposition is a compatibility one (used by NFKC, not by NFC).
#define UNICODE_DECOMP_COMPAT 0x20
/// The code point is excluded from composition.
#define UNICODE_DECOMP_NO_COMPOSE 0x40

/// One code point with a decomposition or a non-zero combining class.
typedef struct pg_unicode_decomposition
{
    uint32_t codepoint;
    uint8_t comb_class;
    uint8_t dec_size_flags;
    uint16_t dec_index; ///< into unicode_decomp_chars
} pg_unicode_decomposition;

/// A canonical pair and the code point it composes into, sorted by the pair.
typedef struct pg_unicode_composition
{
    uint32_t first;
    uint32_t second;
    uint32_t composite;
} pg_unicode_composition;

// Stringprep: unassigned in Unicode 3.2 (A.1), mapped to nothing (B.1),
// non-ASCII spaces (C.1.2), prohibited output (C.2 to C.9, surrogates), and the
// bidirectional classes R/AL (D.1) and L (D.2).
extern const pg_unicode_range saslprep_unassigned[];
extern const int saslprep_unassigned_size;
extern const pg_unicode_range saslprep_map_to_nothing[];
extern const int saslprep_map_to_nothing_size;
extern const pg_unicode_range saslprep_non_ascii_space[];
extern const int saslprep_non_ascii_space_size;
extern const pg_unicode_range saslprep_prohibited[];
extern const int saslprep_prohibited_size;
extern const pg_unicode_range saslprep_rand_al_cat[];
extern const int saslprep_rand_al_cat_size;
extern const pg_unicode_range saslprep_l_cat[];
extern const int saslprep_l_cat_size;

extern const uint32_t unicode_decomp_chars[];
extern const pg_unicode_decomposition unicode_decomp_main[];
extern const int unicode_decomp_main_size;
extern const pg_unicode_composition unicode_compositions[];
extern const int unicode_compositions_size;

#endif
