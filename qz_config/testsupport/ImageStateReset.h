#pragma once
// The configuration and transfer state a test starts from: empty images, the full function
// count, no long operation, nothing barred from saving, no error, no function rows and no data
// path.
void ResetImageAndTransferState();

// The link and the device's identity as at the program's start: not connected, no flags, nothing
// queued, no device identified, no version known, the main loop's data reset. The program's
// parameter version and the family flag are the caller's to set.
void ResetLinkAndIdentity();
