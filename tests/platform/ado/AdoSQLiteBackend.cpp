/*
 * Runs the whole AdoDatabaseTest suite against SQLite, named "SQLite" in test listings.
 */
#include "schema/VantrellSchema.h"
#include "tests/platform/ado/AdoTestFixture.h"

INSTANTIATE_TEST_SUITE_P(SQLite, AdoDatabaseTest,
                         ::testing::Values(TAdoTestBackend{"SQLite", VantrellConnectionString}),
                         [](const auto& instance) { return std::string(instance.param.Name); });
