#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLFUNCTORS_H

// Every C-to-SQL functor family.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlFunctorBase.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlNumberFunctors.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlTextFunctors.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlValueFunctors.h"

#endif
