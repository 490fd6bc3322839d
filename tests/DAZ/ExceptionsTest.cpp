#include "DAZ/CallbackException.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZExceptionUtilities.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) {}
