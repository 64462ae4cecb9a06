import { fireEvent, render, screen } from '@testing-library/react';
import { DropdownSelect, optionEntries, swallowClickAfterRelease } from './DropdownSelect';

function open(trigger: HTMLElement) {
  fireEvent.keyDown(trigger, { key: 'ArrowDown' });
}

describe('DropdownSelect', () => {
  it('reads option children only, with value, label and key fallbacks', () => {
    const entries = optionEntries([
      <option key="a" value={25}>
        25 per page
      </option>,
      <option key="b">Label only</option>,
      <option key="c" />,
      <span key="d">not an option</span>,
      'text',
      <option value="x" disabled>
        Disabled
      </option>,
    ]);
    expect(entries.map(({ value, key, disabled }) => ({ value, key, disabled }))).toEqual([
      { value: '25', key: 'a', disabled: false },
      { value: 'Label only', key: 'b', disabled: false },
      { value: '', key: 'c', disabled: false },
      { value: 'x', key: 'x', disabled: true },
    ]);
  });

  it('shows the chosen label and reports a choice in the native change shape', () => {
    const onChange = vi.fn();
    render(
      <DropdownSelect className="tracks-sort" aria-label="Sort" value={50} onChange={onChange}>
        <option value={25}>25 per page</option>
        <option value={50}>50 per page</option>
        <option value={100} disabled>
          100 per page
        </option>
      </DropdownSelect>,
    );
    const trigger = screen.getByRole('combobox', { name: 'Sort' });
    expect(trigger).toHaveClass('dropdown-trigger', 'tracks-sort');
    expect(trigger).toHaveTextContent('50 per page');
    open(trigger);
    fireEvent.click(screen.getByRole('option', { name: '100 per page' }));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('option', { name: '25 per page' }));
    expect(onChange).toHaveBeenCalledWith({ currentTarget: { value: '25' }, target: { value: '25' } });
  });

  it('shows no label for an unknown value and still reports choices; an empty value works too', () => {
    const onChange = vi.fn();
    render(
      <DropdownSelect value="missing" onChange={onChange} aria-label="Pick">
        <option value="">None</option>
        <option value="a">A</option>
      </DropdownSelect>,
    );
    const trigger = screen.getByRole('combobox', { name: 'Pick' });
    expect(trigger).toHaveTextContent(/^$/);
    open(trigger);
    fireEvent.click(screen.getByRole('option', { name: 'None' }));
    expect(onChange).toHaveBeenCalledWith({ currentTarget: { value: '' }, target: { value: '' } });
  });

  it('does not open when disabled', () => {
    render(
      <DropdownSelect value="a" disabled onChange={vi.fn()} aria-label="Pick">
        <option value="a">A</option>
      </DropdownSelect>,
    );
    const trigger = screen.getByRole('combobox', { name: 'Pick' });
    expect(trigger).toBeDisabled();
    open(trigger);
    expect(screen.queryByRole('option')).toBeNull();
  });

  it('keeps the click that follows a choice released on an entry from reaching what lies under it', async () => {
    const beneath = vi.fn();
    render(
      <button type="button" onClick={beneath}>
        Album card
      </button>,
    );
    const card = screen.getByRole('button', { name: 'Album card' });
    swallowClickAfterRelease();
    fireEvent.click(card);
    expect(beneath).not.toHaveBeenCalled();
    // Only that one click: the next one, or one after the release's own task, goes through.
    fireEvent.click(card);
    swallowClickAfterRelease();
    await new Promise((resolve) => setTimeout(resolve, 0));
    fireEvent.click(card);
    expect(beneath).toHaveBeenCalledTimes(2);
  });

  it('releasing the mouse on an entry chooses it and sets up that guard', () => {
    // The test page has no pointer events of its own: a mouse event that names its pointer type.
    class PointerEventOfMouse extends MouseEvent {
      readonly pointerType: string;
      constructor(type: string, init: PointerEventInit = {}) {
        super(type, init);
        this.pointerType = init.pointerType ?? '';
      }
    }
    vi.stubGlobal('PointerEvent', PointerEventOfMouse);
    const onChange = vi.fn();
    const beneath = vi.fn();
    render(
      <>
        <DropdownSelect aria-label="Sort" value="a" onChange={onChange}>
          <option value="a">Album</option>
          <option value="b">Artist</option>
        </DropdownSelect>
        <button type="button" onClick={beneath}>
          Album card
        </button>
      </>,
    );
    open(screen.getByRole('combobox', { name: 'Sort' }));
    const entry = screen.getByRole('option', { name: 'Artist' });
    fireEvent.pointerDown(entry, { pointerType: 'mouse', button: 0 });
    fireEvent.pointerUp(entry, { pointerType: 'mouse', button: 0 });
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ currentTarget: { value: 'b' } }));
    fireEvent.click(screen.getByRole('button', { name: 'Album card' }));
    expect(beneath).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
