// The native file dialog of the shell: one folder, or one image file.
import { ignoringFailure } from '../bridge/errors';
import { nativeShim } from '../bridge/shim';

async function openDialog(options: Parameters<NonNullable<ReturnType<typeof nativeShim>>['dialog']['open']>[0]) {
  const shim = nativeShim();
  if (!shim) return null;
  const answer: unknown = await ignoringFailure(shim.dialog.open(options), 'a dialog that cannot open chooses nothing');
  // Anything but one path (a cancelled or failed dialog, a list) chooses nothing.
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

export const chooseFolder = () => openDialog({ directory: true });

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp'];

export const chooseImageFile = () => openDialog({ directory: false, filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }] });
