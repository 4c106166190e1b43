#pragma once
// The configuration and transfer state a test starts from: empty images, the full function
// count, no long operation, nothing barred from saving, no error, no function rows and no data
// path.
void ResetImageAndTransferState();
