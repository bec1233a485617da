#pragma once

namespace tbx {

// Registers the purchase window, "BrowsePurchase", which the frame's "Purchase Tracking" item and
// button start and the start-up preference for the purchase window opens.
void registerPurchasesWindows();

} // namespace tbx
