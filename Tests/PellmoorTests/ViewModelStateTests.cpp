#include <gtest/gtest.h>

#include "Controller/ExportViewModel.hpp"

using namespace pellmoor;

TEST(WizardStepTests, RawValues) {
    EXPECT_EQ(wizardStepFromRawValue(0), std::nullopt);
    EXPECT_EQ(wizardStepFromRawValue(5), std::nullopt);
    EXPECT_EQ(wizardStepFromRawValue(3), WizardStep::exporting);
    EXPECT_EQ(rawValue(WizardStep::done), 4);
}
